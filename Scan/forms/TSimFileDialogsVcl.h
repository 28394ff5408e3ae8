// The picture simulator's file dialogs answered by the program's file dialogs.
#pragma once

#include "TGyraBildGenerator.h"

class QWidget;

class TSimFileDialogsVcl : public TSimFileDialogs {
 public:
  explicit TSimFileDialogsVcl(QWidget* owner = nullptr) : _pOwner(owner) {}
  bool bOpen(const TRequest& request, std::string& path) override;
  bool bSave(const TRequest& request, std::string& path) override;

 private:
  QWidget* _pOwner;
};

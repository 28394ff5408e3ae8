// A container written by the container writer and filled through the library, and the
// container page in a test window over it.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "QVRayFile.h"
#include "TQVRDataContainerForm.h"
#include "TScriptedAnswers.h"

class ItemsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Root: folder Messungen [Messwerte.txt (type 0), Daten.bin (type 4)], Notiz.txt (no type),
  // Bild.bmp (type 1, bytes kept as they are), Leer (folder).
  void fillContainer();
  uint32_t addItem(uint32_t folder, const std::string& name, const std::string& ext, const std::string& bytes,
                   int type, const std::string& extraDescription = "");
  uint32_t addFolder(uint32_t folder, const std::string& name);
  // Element names of a folder in the container's order ("name" or "name.ext").
  std::vector<std::string> order(uint32_t folder);
  // Captions of the children of a node.
  std::vector<std::string> treeOrder(QTreeWidgetItem* node);
  QTreeWidgetItem* node(const std::string& caption);
  uint32_t id(const std::string& caption);
  // Saves, closes and opens the container again, handing the new handle to the page.
  void saveAndReopen();
  std::string payload(uint32_t id);
  std::string description(uint32_t id);
  void makePage(bool readOnly = false, int8_t level = 2);

  std::string path;
  QVRAYFILE_FUNC f{};
  QVRHANDLE h = 0;
  std::unique_ptr<QWidget> window;
  TQVRDataContainerForm* page = nullptr;
};

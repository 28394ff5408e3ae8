/*
 * Hands the simulator's file requests to the program's open and save dialogs, through one template
 * that fills in, runs and reads back either kind.
 */
#include "TSimFileDialogsVcl.h"

#include "VclDialogs.h"

namespace {
template <class Dialog>
bool run(Dialog& d, const TSimFileDialogs::TRequest& r, unsigned options, QWidget* owner, std::string& path) {
  d.Title = r.title;
  d.Filter = r.filter;
  d.DefaultExt = r.defaultExt;
  d.FileName = r.fileName;
  // Added to the options the dialog already has, not replacing them.
  d.Options |= options;
  // On cancel the caller's path stays untouched.
  if (!d.Execute(owner)) return false;
  path = d.FileName;
  return true;
}
}  // namespace

bool TSimFileDialogsVcl::bOpen(const TRequest& request, std::string& path) {
  vcl::TOpenDialog d;
  return run(d, request, vcl::ofPathMustExist | vcl::ofFileMustExist, _pOwner, path);
}

bool TSimFileDialogsVcl::bSave(const TRequest& request, std::string& path) {
  vcl::TSaveDialog d;
  return run(d, request, vcl::ofOverwritePrompt | vcl::ofHideReadOnly, _pOwner, path);
}

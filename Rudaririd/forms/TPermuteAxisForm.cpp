/*
 * Shows a parameter page for the target coordinate system between Ok and Cancel buttons. The page
 * does the editing, and the dialog passes the edit lock and the changed state through to it. Ok
 * copies the page's values into _param, from where the caller reads them after the dialog has
 * closed.
 */
#include "TPermuteAxisForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "TLanguage.h"
#include "TTransformRaysParamForm.h"
#include "VclAnswers.h"
#include "VclForms.h"

TPermuteAxisForm::TPermuteAxisForm(QWidget* owner, const TTransformRaysParam& param) : QDialog(owner), _param(param) {
  setObjectName("TPermuteAxisForm");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no border icons
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  PanelTransformationParam = new QWidget(this);
  PanelTransformationParam->setObjectName("PanelTransformationParam");
  layout->addWidget(PanelTransformationParam);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btOk = new QPushButton("Ok", this);
  btOk->setObjectName("btOk");
  btOk->setDefault(true);
  btCancel = new QPushButton("Abbrechen", this);
  btCancel->setObjectName("btCancel");
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  FormCreate();
}

void TPermuteAxisForm::FormCreate() {
  setWindowTitle(TLanguage::TLanguageString("Zielkoordinatensystem", "Target coordinate system"));
  btCancel->setText(TLanguage::TLanguageString("Abbrechen", "Cancel"));
  // Must exist before vSetNoEdit, bIsChanged or btOkClick run, since they use the page without a
  // null check.
  _pPage = new TTransformRaysParamForm(PanelTransformationParam, _param);
  // Takes the larger value in each direction: a hint of 300 by 200 and a size of 280 by 240 give
  // 300 by 240.
  PanelTransformationParam->setMinimumSize(_pPage->sizeHint().expandedTo(_pPage->size()));
  vcl::vDockInto(*PanelTransformationParam, *_pPage);
  _pPage->show();
  adjustSize();
}

void TPermuteAxisForm::vSetNoEdit(bool noEdit) { _pPage->vSetNoEdit(noEdit); }
bool TPermuteAxisForm::bIsChanged() const { return _pPage->bIsChanged(); }

// The only place that changes _param; after Cancel it still holds the values passed to the
// constructor.
void TPermuteAxisForm::btOkClick() {
  _param = _pPage->rGetTransformRaysParam();
  done(vcl::mrOk);
}

void TPermuteAxisForm::btCancelClick() { done(vcl::mrCancel); }

#include "moc_TPermuteAxisForm.cpp"

/*
 * Fills a bare widget with one centred label; it stays empty until OnInitialUpdate is called.
 */
#include "shell/leftform_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

CLeftForm::CLeftForm(CMainFrame* frame, QWidget* parent) : QWidget(parent) {}

void CLeftForm::OnInitialUpdate() {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("目録"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

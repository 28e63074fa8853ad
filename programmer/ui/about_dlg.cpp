#include "about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/language.h"
#include "programmer/core/window_ids.h"

namespace quenlor {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("100");
    icon_ = new QLabel(this);
    icon_->setObjectName("1252");
    icon_->setFixedSize(32, 32);
    nameLine_ = new QLabel(this);
    nameLine_->setObjectName(QString::number(IDC_ABOUT_NAME));
    auto* fixedLine = new QLabel(QStringLiteral("Copyright (C) Quenlor"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* texts = new QVBoxLayout;
    texts->addWidget(nameLine_);
    texts->addWidget(fixedLine);
    auto* row = new QHBoxLayout;
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(row);
    outer->addWidget(buttons);
}

void CAboutDlg::OnInitDialog() {
    // With name "X" and version "1.0", the title is "About X" (or the Chinese prefix) and the name
    // line reads "X V1.0".
    setWindowTitle(QString::fromUtf8(pickText(m_langId, "关于 ", "About ")) + m_strName);
    nameLine_->setText(m_strName + " V" + m_strVersion);
    if (!m_iconPath.isEmpty()) {
        const QIcon icon(m_iconPath);
        // A path that loads no icon leaves the label blank; a loaded icon is scaled to the label's
        // fixed 32×32 size.
        if (!icon.isNull()) icon_->setPixmap(icon.pixmap(icon_->size()));
    }
}

}  // namespace quenlor

#include "programmer/settings/set_burner.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/language.h"
#include "platform/qt/screen_fit.h"
#include "programmer/core/burner.h"
#include "programmer/core/resource_texts.h"
#include "programmer/settings/settings_page.h"

namespace quenlor {

namespace {

std::string familyName(int family) { return BurnerFamilyName(family); }

}  // namespace

QString SetBurnerCaption(int family, int langId) {
    return QString::fromUtf8(familyName(family)) +
           QString::fromUtf8(pickText(langId, " 芯片烧录设置", " chip burn settings"));
}

CSetBurner::CSetBurner(int family, int langId, const SettingsContext& context, bool basicTab)
    : QDialog(context.parent), family_(family), basicTab_(basicTab), langId_(langId), context_(context) {
    setObjectName("182");
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QString::number(IDC_TABS));
    ok_ = new QPushButton(this);
    ok_->setObjectName("1");
    ok_->setDefault(true);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("2");
    // Template texts follow the UI language.
    const int ui = threadUiLanguage();
    ok_->setText(QString::fromUtf8(pickText(ui, "确定", "OK")));
    cancel_->setText(QString::fromUtf8(pickText(ui, "取消", "Cancel")));
    connect(ok_, &QPushButton::clicked, this, &CSetBurner::ApplyPages);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    setWindowTitle(QString::fromUtf8(pickText(ui, "设置", "Settings")));
}

// The pages go before the tab widget that shows them, which lets them go.
CSetBurner::~CSetBurner() = default;

void CSetBurner::SetPage(PageKind kind, std::unique_ptr<SettingsPage> page) {
    if (kind < 0 || kind >= kPageKinds || pagesCreated_) return;
    pages_[kind] = std::move(page);
}

CSetBurner::PageKind CSetBurner::KindOfTab(int index) const {
    const int first = basicTab_ ? kBasicPage : kSeniorPage;
    const int kind = first + index;
    return index >= 0 && kind < kPageKinds ? static_cast<PageKind>(kind) : kPageKinds;
}

void CSetBurner::OnInitDialog() {
    if (pagesCreated_) return;
    setWindowTitle(SetBurnerCaption(family_, langId_));
    const int first = basicTab_ ? kBasicPage : kSeniorPage;
    for (int kind = first; kind < kPageKinds; ++kind) {
        const std::string tab = programmerTexts().text(IDS_TAB_BASIC + kind);
        SettingsPage* page = pages_[kind].get();
        // A tab without a page shows an empty area. A page taller or wider
        // than the screen gives scrolls inside its tab.
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page ? static_cast<QWidget*>(page) : new QWidget);
        tabs_->addTab(scroll, QString::fromStdString(tab));
        if (page)
            connect(page, &SettingsPage::enableFields, this,
                    [this, page](bool enable) { deliverEnableFields(page, enable); });
    }
    // Every tab in view, none cut short: the sheet is never narrower than its tabs.
    tabs_->tabBar()->setUsesScrollButtons(false);
    tabs_->tabBar()->setElideMode(Qt::ElideNone);
    tabs_->setCurrentIndex(0);
    connect(tabs_, &QTabWidget::currentChanged, this, &CSetBurner::fitCurrentPage);
    fitCurrentPage();
    pagesCreated_ = true;
}

QWidget* CSetBurner::PageOfTab(int index) const {
    const auto* scroll = qobject_cast<QScrollArea*>(tabs_->widget(index));
    return scroll ? scroll->widget() : nullptr;
}

void CSetBurner::fitCurrentPage() {
    // Only the page in view counts, so a small page is not shown in the
    // space of the largest.
    QWidget* current = tabs_->currentWidget();
    for (int i = 0; i < tabs_->count(); ++i) {
        const QSizePolicy::Policy policy =
            tabs_->widget(i) == current ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        tabs_->widget(i)->setSizePolicy(policy, policy);
    }
    // The layouts cache their sizes until events run: ask them afresh.
    for (QLayout* inner : tabs_->findChildren<QLayout*>()) inner->invalidate();
    tabs_->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    // Around the page: the sheet's margins, buttons and frame, and the tab
    // bar, which may be wider than the page.
    const QSize least = minimumSizeHint();
    const auto* stack = tabs_->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    const QSize stackLeast = stack ? stack->minimumSizeHint() : QSize(0, 0);
    const int bar = tabs_->tabBar()->minimumSizeHint().width();
    const QSize around(least.width() - std::max(stackLeast.width(), bar), least.height() - stackLeast.height());
    const QWidget* page = PageOfTab(tabs_->currentIndex());
    QSize wanted = page ? page->sizeHint().expandedTo(page->minimumSizeHint()) : QSize(0, 0);
    // The page takes what it asks for up to the room on the screen; the rest
    // scrolls, beside a scroll bar that then takes room of its own.
    const QSize room = roomOnScreen(*this) - around;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (wanted.height() > room.height()) wanted.rwidth() += scrollBar;
    if (wanted.width() > room.width()) wanted.rheight() += scrollBar;
    wanted = wanted.boundedTo(room);
    resize(around.width() + std::max(wanted.width(), bar), around.height() + wanted.height());
}

void CSetBurner::deliverEnableFields(SettingsPage* sender, bool enable) {
    for (auto& page : pages_)
        if (page && page.get() != sender) page->OnEnableFields(enable);
}

void CSetBurner::ApplyPages() {
    // Nothing is written until every page has accepted; the first refusal
    // keeps the sheet open on the tab the user is on.
    for (auto& page : pages_)
        if (page && !page->validate()) return;
    for (auto& page : pages_)
        if (page) page->commit();
    CommitSheet();
    accept();
}

void CSetBurner::CommitSheet() {}

}  // namespace quenlor

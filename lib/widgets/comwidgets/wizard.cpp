#include "wizard.h"

#include "cassert.h"
#include "picture.h"
#include "wizardpage.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

namespace {

// The logo every wizard shows until it is given another.
QString defaultLogoName()
{
    return QStringLiteral("vantrelLogo");
}
// The size is part of the key a prepared drawing is found under, so the constructor and
// prepareDefaultLogo() must use the same one.
constexpr QSize DefaultLogoSize(92, 26);

} // namespace

class CWizardPrivate
{
public:
    QList<CWizardPage *> pages; // not owned: the pages are children of the page stack
    CWizardPage *current = nullptr;
    QStackedWidget *stack = nullptr;
    QPushButton *back = nullptr;
    QPushButton *next = nullptr;
    QPushButton *finish = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *help = nullptr;
    QLabel *logo = nullptr;
    // The logo as given; the label shows it readable on the window's background.
    QPixmap logoSource;
    QFrame *separator = nullptr;
    QShortcut *backKey = nullptr;
    QShortcut *nextKey = nullptr;

    // True when a page before index takes part in navigation.
    bool appropriateBefore(int index) const
    {
        for (int i = index - 1; i >= 0; --i) {
            if (pages.at(i)->appropriate())
                return true;
        }
        return false;
    }

    // The first appropriate page from index on; the last page when there is none.
    CWizardPage *appropriateFrom(int index) const
    {
        // With pages A, B and C of which A alone is appropriate, a search from 1 finds nothing and
        // returns C, although C is not appropriate.
        for (int i = qMax(index, 0); i < pages.size(); ++i) {
            if (pages.at(i)->appropriate())
                return pages.at(i);
        }
        return pages.isEmpty() ? nullptr : pages.last();
    }
};

namespace {

// A screen reader meets the wizard as the dialogue it is, not as a plain container ("filler").
QAccessibleInterface *accessibleWizard(const QString &className, QObject *object)
{
    auto *wizard = qobject_cast<CWizard *>(object);
    if (!wizard || className != QLatin1String("CWizard"))
        return nullptr;
    return new QAccessibleWidget(wizard, QAccessible::Dialog);
}

} // namespace

CWizard::CWizard(QWidget *parent, const char *name)
    // The window may be resized (and maximized): its pages' layouts give its minimum, which
    // grows with the language and the font, so that no text is cut.
    : CWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowCloseButtonHint)
    , d(new CWizardPrivate)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleWizard);
        return true;
    }();
    Q_UNUSED(factoryInstalled)

    d->stack = new QStackedWidget(this);
    d->stack->setObjectName(QStringLiteral("qt_widgetstack"));
    connect(d->stack, &QStackedWidget::widgetRemoved, this, [this] { pageRemoved(); });

    auto makeButton = [this](const QString &text, const char *objectName) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(objectName));
        button->setAutoDefault(false);
        return button;
    };
    d->back = makeButton(tr("< &Back"), "back");
    d->next = makeButton(tr("&Next >"), "next");
    d->finish = makeButton(tr("&Finish"), "finish");
    d->cancel = makeButton(tr("&Cancel"), "cancel");
    d->help = makeButton(tr("&Help"), "help");
    d->next->setDefault(true);
    connect(d->back, &QPushButton::clicked, this, &CWizard::slotBack);
    connect(d->next, &QPushButton::clicked, this, &CWizard::slotNext);
    connect(d->finish, &QPushButton::clicked, this, &CWizard::slotFinish);
    connect(d->help, &QPushButton::clicked, this, &CWizard::slotHelp);
    connect(d->cancel, &QPushButton::clicked, this, &QWidget::close);

    d->logo = new QLabel(this);
    d->logo->setObjectName(QStringLiteral("logo"));
    d->logo->setAlignment(Qt::AlignCenter);
    setLogoPixmap(CPicture::pixmap(defaultLogoName(), DefaultLogoSize));

    d->separator = new QFrame(this);
    d->separator->setObjectName(QStringLiteral("<hr>"));
    d->separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    d->separator->setFixedHeight(3);

    // The shortcuts reach the wizard ahead of the input lock, so they honour it themselves.
    d->backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(d->backKey, &QShortcut::activated, this, [this] {
        if (CWidget::isEnabled())
            slotBack();
    });
    d->nextKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(d->nextKey, &QShortcut::activated, this, [this] {
        if (CWidget::isEnabled())
            slotNext();
    });

    layOut();
}

void CWizard::prepareDefaultLogo()
{
    CPicture::prepare(defaultLogoName(), DefaultLogoSize, CPicture::deviceRatio());
}

CWizard::~CWizard()
{
    // The pages die with the page stack after this object; their removal must not reach it.
    disconnect(d->stack, nullptr, this, nullptr);
}

void CWizard::addPage(CWizardPage *page)
{
    if (!page)
        return;
    if (d->pages.contains(page)) {
        qWarning("CWizard::addPage(): already added %s/'%s' to %s/%s",
            page->metaObject()->className(), qPrintable(page->title()), metaObject()->className(),
            qPrintable(objectName()));
        return;
    }
    // The stack becomes the page's parent. It may display the first page by itself, but current
    // stays null, so the page gets no setActive() before showPage().
    d->stack->insertWidget(d->pages.size(), page);
    d->pages.append(page);
}

void CWizard::showPage(CWizardPage *page)
{
    // A null page leaves the current one in place: the row is still rebuilt, and selected()
    // carries an empty title.
    if (page) {
        const int index = d->pages.indexOf(page);
        if (index < 0) {
            qWarning("CWizard::showPage(): %s/'%s' is not a page of %s/%s",
                page->metaObject()->className(), qPrintable(page->title()),
                metaObject()->className(), qPrintable(objectName()));
            return;
        }
        // Provisional states for the time the page signals run; refreshButtons() below sets the
        // final ones from the page's flags.
        d->back->setEnabled(d->appropriateBefore(index));
        d->next->setEnabled(true);
        // killActive() goes out while the old page is still current, setActive() once
        // currentPage() returns the new one. Showing the current page again emits both on it.
        if (d->current)
            Q_EMIT d->current->killActive();
        d->stack->setCurrentWidget(page);
        d->current = page;
        Q_EMIT page->setActive();
    }
    // On this system the window's Close follows Cancel when the close request is handled.
    layOut();
    // Comes after layOut(), because Finish can take the focus only once the row shows it.
    refreshButtons();
    Q_EMIT selected(page ? page->title() : QString());
}

CWizardPage *CWizard::currentPage() const
{
    return d->current;
}

CWizardPage *CWizard::page(int index) const
{
    return d->pages.value(index, nullptr);
}

int CWizard::pageCount() const
{
    return d->pages.size();
}

int CWizard::indexOf(CWizardPage *page) const
{
    return d->pages.indexOf(page);
}

QPushButton *CWizard::backButton() const
{
    return d->back;
}

QPushButton *CWizard::nextButton() const
{
    return d->next;
}

QPushButton *CWizard::finishButton() const
{
    return d->finish;
}

QPushButton *CWizard::cancelButton() const
{
    return d->cancel;
}

QPushButton *CWizard::helpButton() const
{
    return d->help;
}

void CWizard::setVisible(bool visible)
{
    // Comes before the base call, which fixes the window at the size it then has. A show() on a
    // visible wizard skips this, so the page is not activated twice. Without pages, page(0) is
    // null and showPage() just arranges the row.
    if (visible && !isVisible())
        showPage(d->current ? d->current : page(0));
    CWidget::setVisible(visible);
}

void CWizard::setLogoPixmap(const QPixmap &pixmap)
{
    d->logoSource = pixmap;
    d->logo->setPixmap(CPicture::readableOn(pixmap, palette().color(QPalette::Window)));
    d->logo->setVisible(!pixmap.isNull());
}

void CWizard::changeEvent(QEvent *event)
{
    CWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !d->logoSource.isNull())
        d->logo->setPixmap(CPicture::readableOn(d->logoSource, palette().color(QPalette::Window)));
}

CWizardPage *CWizard::nextPage(CWizardPage *current, CWizardPage *next)
{
    Q_UNUSED(current)
    return next;
}

void CWizard::aboutToShowPage(CWizardPage *page)
{
    Q_UNUSED(page)
}

void CWizard::setBackEnabled(CWizardPage *page, bool enabled)
{
    // Changes the flag of the given page, whose setter then has the wizard refresh. The refresh
    // reads the current page, so a flag set on another page reaches its button when that page is
    // shown.
    if (page)
        page->setEnabledBack(enabled);
}

void CWizard::setNextEnabled(CWizardPage *page, bool enabled)
{
    if (page)
        page->setEnabledNext(enabled);
}

void CWizard::setHelpEnabled(CWizardPage *page, bool enabled)
{
    if (page)
        page->setEnabledHelp(enabled);
}

void CWizard::setCancelEnabled(CWizardPage *page, bool enabled)
{
    if (page)
        page->setEnabledCancel(enabled);
}

void CWizard::setFinishEnabled(CWizardPage *page, bool enabled)
{
    if (page)
        page->setEnabledFinish(enabled);
}

bool CWizard::canClose()
{
    return true;
}

void CWizard::slotBack()
{
    CASSERT(d->current);
    if (!d->current || !d->current->canGoBack())
        return;
    Q_EMIT d->current->wizardBack();
    // A wizardBack() handler may remove pages, and current is null when none is left. If the
    // handler showed another page, the search below starts from that one.
    if (!d->current)
        return;
    // When no earlier page is appropriate, the loop runs out and the wizard stays where it is.
    for (int i = d->pages.indexOf(d->current) - 1; i >= 0; --i) {
        if (d->pages.at(i)->appropriate()) {
            showPage(d->pages.at(i));
            return;
        }
    }
}

void CWizard::slotNext()
{
    CASSERT(d->current);
    if (!d->current || !d->current->canGoNext())
        return;
    // Kept because a wizardNext() handler may show another page, while the step is counted from
    // the page being left. The pointer is just compared until it is found in the list, as the page
    // may be gone by then.
    CWizardPage *const current = d->current;
    Q_EMIT current->wizardNext();
    // A page may leave the list from its own wizardNext().
    const int index = d->pages.indexOf(current);
    if (index < 0 || d->pages.isEmpty())
        return;

    CWizardPage *const hint = nextPage(current, d->pages.value(index + 1, nullptr));
    CWizardPage *target = nullptr;
    // The default nextPage() returns null after the last page, which starts over at the first
    // appropriate page: on C of A, B and C, value(3) is null and the search runs from 0. A hint
    // that is not in the list leads to the last page instead.
    if (!hint) {
        target = d->appropriateFrom(0);
    } else {
        const int hintIndex = d->pages.indexOf(hint);
        target = hintIndex < 0 ? d->pages.last() : d->appropriateFrom(hintIndex);
    }
    if (!target)
        return;
    aboutToShowPage(target);
    showPage(target);
}

void CWizard::slotHelp()
{
    // Asks the stack and not current, as the two can differ before the first showPage(). The page
    // hears of the click before the wizard's own signal goes out.
    if (auto *page = qobject_cast<CWizardPage *>(d->stack->currentWidget()))
        Q_EMIT page->helpClicked();
    Q_EMIT helpClicked();
}

void CWizard::slotFinish()
{
    CASSERT(d->current);
    if (!d->current || !d->current->canFinish())
        return;
    Q_EMIT d->current->wizardFinish();
    // Passes through closeEvent(), so canClose() can still keep the window open after
    // wizardFinish() has gone out.
    close();
}

bool CWizard::event(QEvent *event)
{
    const bool handled = CWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        fitHeightToWidth();
    return handled;
}

void CWizard::resizeEvent(QResizeEvent *event)
{
    CWidget::resizeEvent(event);
    fitHeightToWidth();
}

void CWizard::fitHeightToWidth()
{
    // Wrapped text needs more lines where the window is narrower, or the words are longer:
    // the window is never lower than what its pages need at its width.
    QLayout *top = layout();
    if (!top || !top->hasHeightForWidth())
        return;
    const int needed
        = qMax(top->totalMinimumSize().height(), top->totalMinimumHeightForWidth(width()));
    if (needed != minimumHeight())
        setMinimumHeight(needed);
}

void CWizard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is the keyboard's Cancel: a page that disables Cancel keeps the window open.
        if (!d->current || d->current->enabledCancel())
            close();
        return;
    }
    // Enter presses the default button (Next, or Finish where it is enabled) wherever the key
    // reaches the window: from a list, a read-only text, a check box or another button,
    // which leave it to the window (no QDialog does it for a wizard).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier && d->current) {
        QPushButton *target
            = d->current->enabledFinish() && d->finish->isVisible() ? d->finish : d->next;
        if (target->isVisible() && target->isEnabled()) {
            target->animateClick();
            return;
        }
    }
    CWidget::keyPressEvent(event);
}

void CWizard::closeEvent(QCloseEvent *event)
{
    // A request from the window system (the title bar's Close) stands for the system menu's
    // Close item, which is unavailable while the current page disables Cancel.
    const bool closeItemGreyed = event->spontaneous() && d->current && !d->current->enabledCancel();
    // canClose() comes last, so an override that asks the user is not reached when the lock or the
    // Cancel flag already refuses. A close() from the program is not spontaneous and skips the
    // Cancel flag.
    if (!CWidget::isEnabled() || closeItemGreyed || !canClose()) {
        event->ignore();
        return;
    }
    // A copy with guarded pointers, as a wizardCanceled() handler may delete pages and so shorten
    // the list during the loop. An accepted close gets here whichever button began it.
    const QList<QPointer<CWizardPage>> pages(d->pages.cbegin(), d->pages.cend());
    for (const QPointer<CWizardPage> &page : pages) {
        if (page)
            Q_EMIT page->wizardCanceled();
    }
    event->accept();
}

void CWizard::refreshButtons()
{
    CWizardPage *const page = d->current;
    if (!page)
        return;
    const int index = d->pages.indexOf(page);

    // The page's flag is not enough: Back also needs an earlier page that is appropriate.
    d->back->setEnabled(page->enabledBack() && d->appropriateBefore(index));
    d->backKey->setEnabled(d->back->QWidget::isEnabled());

    d->next->setEnabled(page->enabledNext());
    d->nextKey->setEnabled(page->enabledNext());
    // The default button is Finish if the page enables it, else Next, else Back; the Finish block
    // below clears the other two.
    d->next->setDefault(page->enabledNext());
    d->back->setDefault(!page->enabledNext());

    d->cancel->setEnabled(page->enabledCancel());

    d->finish->setEnabled(page->enabledFinish());
    d->finish->setDefault(page->enabledFinish());
    if (page->enabledFinish()) {
        d->next->setDefault(false);
        d->back->setDefault(false);
    }

    d->help->setEnabled(page->enabledHelp());

    // An empty text stands for the standard label, which must be set again because the button may
    // still carry the previous page's text.
    d->cancel->setText(
        page->textButtonCancel().isEmpty() ? tr("&Cancel") : page->textButtonCancel());
    d->next->setText(page->textButtonNext().isEmpty() ? tr("&Next >") : page->textButtonNext());
    d->back->setText(page->textButtonBack().isEmpty() ? tr("< &Back") : page->textButtonBack());

    // A flag may enable a button that the present row leaves out, and then the row is rebuilt.
    // isHidden() is used because isVisible() is also false for each button while the window itself
    // is not shown.
    if ((page->enabledFinish() && d->finish->isHidden())
        || (page->enabledBack() && d->back->isHidden())
        || (page->enabledHelp() && d->help->isHidden())
        || (page->enabledNext() && d->next->isHidden()))
        layOut();
    // A hidden button cannot take the focus, so Finish takes it once the row shows it.
    if (page->enabledFinish())
        d->finish->setFocus();
}

void CWizard::layOut()
{
    delete layout();
    auto *top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("top-level layout"));
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(d->stack, 10);
    top->addWidget(d->separator);

    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("button row"));
    row->setContentsMargins(0, 8, 11, 8);
    row->setSpacing(6);
    top->addLayout(row);

    row->addSpacing(6);
    row->addWidget(d->logo);
    row->addSpacing(60);

    bool anyHelp = false;
    bool finishBeforeLast = false;
    for (int i = 0; i < d->pages.size(); ++i) {
        anyHelp = anyHelp || d->pages.at(i)->enabledHelp();
        if (i < d->pages.size() - 1)
            finishBeforeLast = finishBeforeLast || d->pages.at(i)->enabledFinish();
    }
    CWizardPage *const page = d->current;
    const bool pageIsLast = !d->pages.isEmpty() && page == d->pages.last();
    const bool pageFinishes = page && page->enabledFinish();
    const bool pageGoesOn = page && page->enabledNext();
    // With the last page out of the way, the page before it is where the wizard ends.
    const bool finishAfterCancel = d->pages.size() >= 2 && !d->pages.last()->appropriate()
        && page == d->pages.at(d->pages.size() - 2);

    const bool showNext
        = finishBeforeLast || (!d->pages.isEmpty() && !pageFinishes && (!pageIsLast || pageGoesOn));
    const bool showFinish = finishBeforeLast || !showNext;

    d->help->setVisible(anyHelp);
    if (anyHelp)
        row->addWidget(d->help);
    row->addStretch(1);
    row->addWidget(d->back);
    d->back->show();

    if (finishAfterCancel) {
        d->next->hide();
    } else {
        d->next->setVisible(showNext);
        if (showNext)
            row->addWidget(d->next);
        if (showNext && showFinish)
            row->addSpacing(12);
        if (showFinish)
            row->addWidget(d->finish);
        d->finish->setVisible(showFinish);
    }

    row->addSpacing(10);
    row->addWidget(d->cancel);
    d->cancel->show();

    if (finishAfterCancel) {
        row->addWidget(d->finish);
        d->finish->show();
    }
    top->activate();
}

void CWizard::pageRemoved()
{
    // The removed page may be half destroyed: it is recognised by its absence from the stack.
    int removedAt = -1;
    bool removedCurrent = false;
    // Runs backwards so that removeAt() does not shift entries still to be visited; removedAt ends
    // as the lowest position removed.
    for (int i = d->pages.size() - 1; i >= 0; --i) {
        CWizardPage *const page = d->pages.at(i);
        if (d->stack->indexOf(page) >= 0)
            continue;
        removedAt = i;
        removedCurrent = removedCurrent || page == d->current;
        d->pages.removeAt(i);
    }
    if (removedAt < 0)
        return;
    if (removedCurrent) {
        // Cleared before showPage(), which would otherwise emit killActive() on a page being
        // destroyed.
        d->current = nullptr;
        // Prefers the page before the gap: losing B of A, B and C shows A. Losing A asks for
        // position -1 and falls back to the new first page, B.
        if (!d->pages.isEmpty())
            showPage(d->pages.value(removedAt - 1, d->pages.first()));
        return;
    }
    // The page on show stays, but Back may have lost the last appropriate page before it.
    refreshButtons();
}

/*
 * Holds what a wizard shows for one page: button texts and flags, plus the title, sub-title and
 * picture, whose values live in labels that a derived page builds and registers through
 * setStyleLabels(). A derived constructor creates its labels first, then registers them, sets the
 * default flags and queues its built-in pictures. A queued picture is drawn when the page is
 * polished or a getter asks for it, and dropped when another picture is set. Changing a single
 * button flag later makes the wizard refresh its buttons, while navigation requests from the page
 * go to the wizard's own slots.
 */
#include "wizardpage.h"

#include "cassert.h"
#include "picture.h"
#include "wizard.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <vector>

class CWizardPagePrivate
{
public:
    // Kept apart from the parent: adding the page to the wizard moves it into the page stack.
    QPointer<CWizard> wizard;
    // Null until setStyleLabels() is called, when the style has no such label, or once the label
    // is deleted, so each accessor tests it before use.
    QPointer<QLabel> titleLabel;
    QPointer<QLabel> subTitleLabel;
    QPointer<QLabel> pictureLabel;
    QString textButtonBack;
    QString textButtonNext;
    QString textButtonCancel;
    bool enabledBack = false;
    bool enabledNext = false;
    bool enabledFinish = false;
    bool enabledHelp = false;
    bool enabledCancel = false;
    bool appropriate = false;

    // The built-in pictures not drawn yet: most pages get a picture of their own before they
    // are first shown, and drawing one from its SVG source is not cheap.
    struct PendingPicture
    {
        QPointer<QLabel> label;
        QString name;
        QSize size;
    };
    std::vector<PendingPicture> pendingPictures;

    // Entries whose label has been deleted go too. The pointer in such an entry compares equal to
    // null, so a null argument clears out just the stale ones.
    void forget(const QLabel *label)
    {
        pendingPictures.erase(std::remove_if(pendingPictures.begin(), pendingPictures.end(),
                                  [label](const PendingPicture &pending) {
                                      return !pending.label || pending.label == label;
                                  }),
            pendingPictures.end());
    }
};

CWizardPage::CWizardPage(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , d(new CWizardPagePrivate)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    d->wizard = qobject_cast<CWizard *>(parent);
}

CWizardPage::~CWizardPage() = default;

QSize CWizardPage::minimumSizeHint() const
{
    // A hint, not a fixed minimum: what the page's texts need in the language and font grows
    // it beyond 500 by 330 (an explicit minimum would hide that from the layouts).
    return QWidget::minimumSizeHint().expandedTo(QSize(MinimumWidth, MinimumHeight));
}

QSize CWizardPage::sizeHint() const
{
    // The preferred size never falls below the minimum: a content hint of 400 by 600 becomes 500
    // by 600 when the minimum is 500 by 330.
    return QWidget::sizeHint().expandedTo(minimumSizeHint());
}

void CWizardPage::setStyleLabels(QLabel *title, QLabel *subTitle, QLabel *picture)
{
    d->titleLabel = title;
    d->subTitleLabel = subTitle;
    d->pictureLabel = picture;
}

void CWizardPage::setBuiltInPicture(QLabel *label, const QString &name, const QSize &size)
{
    if (!label)
        return;
    d->forget(label);
    d->pendingPictures.push_back({label, name, size});
}

void CWizardPage::forgetBuiltInPicture(QLabel *label)
{
    d->forget(label);
}

void CWizardPage::drawBuiltInPicture(QLabel *label) const
{
    const auto pending = std::find_if(d->pendingPictures.cbegin(), d->pendingPictures.cend(),
        [label](const CWizardPagePrivate::PendingPicture &entry) { return entry.label == label; });
    // A null label must be turned away even when the search finds something, because it matches an
    // entry whose label was deleted.
    if (!label || pending == d->pendingPictures.cend())
        return;
    const QPixmap picture = CPicture::pixmap(pending->name, pending->size);
    // Comes after the drawing, since erasing the entry invalidates pending and with it the name
    // and size used above.
    d->forget(label);
    label->setPixmap(picture);
    label->setVisible(!picture.isNull());
}

bool CWizardPage::event(QEvent *event)
{
    // Polished just before it is first shown or measured for a window's layout.
    if (event->type() == QEvent::Polish) {
        // Each round removes at least the front entry: a drawn one through forget(), one with a
        // deleted label by the erase. The loop thus ends with an empty queue, and a later polish
        // event has nothing left to draw.
        while (!d->pendingPictures.empty()) {
            QLabel *label = d->pendingPictures.front().label;
            if (label)
                drawBuiltInPicture(label);
            else
                d->pendingPictures.erase(d->pendingPictures.begin());
        }
    }
    return QWidget::event(event);
}

void CWizardPage::setDefaultFlags(bool back, bool next, bool finish, bool help, bool cancel)
{
    d->enabledBack = back;
    d->enabledNext = next;
    d->enabledFinish = finish;
    d->enabledHelp = help;
    d->enabledCancel = cancel;
}

QString CWizardPage::title() const
{
    return d->titleLabel ? d->titleLabel->text() : QString();
}

void CWizardPage::setTitle(const QString &title)
{
    if (d->titleLabel)
        d->titleLabel->setText(title);
}

QString CWizardPage::subTitle() const
{
    return d->subTitleLabel ? d->subTitleLabel->text() : QString();
}

void CWizardPage::setSubTitle(const QString &subTitle)
{
    if (d->subTitleLabel)
        d->subTitleLabel->setText(subTitle);
}

QPixmap CWizardPage::pixmap() const
{
    // Drawing first gives the caller the built-in picture even before the page was polished; this
    // const method thereby changes the label.
    drawBuiltInPicture(d->pictureLabel);
    return d->pictureLabel ? d->pictureLabel->pixmap() : QPixmap();
}

void CWizardPage::setPixmap(const QPixmap &pixmap)
{
    if (!d->pictureLabel)
        return;
    // Without this, the polish event would draw the built-in picture over the one set here.
    forgetBuiltInPicture(d->pictureLabel);
    d->pictureLabel->setPixmap(pixmap);
    d->pictureLabel->setVisible(!pixmap.isNull());
}

QString CWizardPage::textButtonBack() const
{
    return d->textButtonBack;
}

void CWizardPage::setTextButtonBack(const QString &text)
{
    d->textButtonBack = text;
}

QString CWizardPage::textButtonNext() const
{
    return d->textButtonNext;
}

void CWizardPage::setTextButtonNext(const QString &text)
{
    d->textButtonNext = text;
}

QString CWizardPage::textButtonCancel() const
{
    return d->textButtonCancel;
}

void CWizardPage::setTextButtonCancel(const QString &text)
{
    d->textButtonCancel = text;
}

bool CWizardPage::enabledBack() const
{
    return d->enabledBack;
}

void CWizardPage::setEnabledBack(bool enabled)
{
    d->enabledBack = enabled;
    flagChanged();
}

bool CWizardPage::enabledNext() const
{
    return d->enabledNext;
}

void CWizardPage::setEnabledNext(bool enabled)
{
    d->enabledNext = enabled;
    flagChanged();
}

bool CWizardPage::enabledFinish() const
{
    return d->enabledFinish;
}

void CWizardPage::setEnabledFinish(bool enabled)
{
    d->enabledFinish = enabled;
    flagChanged();
}

bool CWizardPage::enabledHelp() const
{
    return d->enabledHelp;
}

void CWizardPage::setEnabledHelp(bool enabled)
{
    d->enabledHelp = enabled;
    flagChanged();
}

bool CWizardPage::enabledCancel() const
{
    return d->enabledCancel;
}

void CWizardPage::setEnabledCancel(bool enabled)
{
    d->enabledCancel = enabled;
    flagChanged();
}

bool CWizardPage::appropriate() const
{
    return d->appropriate;
}

void CWizardPage::setAppropriate(bool appropriate)
{
    d->appropriate = appropriate;
}

CWizard *CWizardPage::wizard() const
{
    return d->wizard;
}

bool CWizardPage::canGoNext()
{
    return true;
}

bool CWizardPage::canGoBack()
{
    return true;
}

bool CWizardPage::canFinish()
{
    return true;
}

void CWizardPage::pageNext()
{
    // Calling this on a page without a wizard is a mistake, yet it does nothing where the
    // assertion lets execution go on.
    CASSERT(d->wizard != 0);
    if (d->wizard)
        d->wizard->slotNext();
}

void CWizardPage::pageBack()
{
    CASSERT(d->wizard);
    if (d->wizard)
        d->wizard->slotBack();
}

void CWizardPage::flagChanged()
{
    if (d->wizard)
        d->wizard->refreshButtons();
}

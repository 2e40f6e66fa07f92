#ifndef WIZARDPAGE_H
#define WIZARDPAGE_H

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

class CWizard;
class CWizardPagePrivate;
class QLabel;

/// One page of a CWizard. The page carries the texts and button states that the wizard shows
/// while it is current; the wizard reports navigation to it through the page's signals.
class CWizardPage : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString subTitle READ subTitle WRITE setSubTitle)
    Q_PROPERTY(QString textButtonBack READ textButtonBack WRITE setTextButtonBack)
    Q_PROPERTY(QString textButtonNext READ textButtonNext WRITE setTextButtonNext)
    Q_PROPERTY(QString textButtonCancel READ textButtonCancel WRITE setTextButtonCancel)
    Q_PROPERTY(bool enabledBack READ enabledBack WRITE setEnabledBack)
    Q_PROPERTY(bool enabledNext READ enabledNext WRITE setEnabledNext)
    Q_PROPERTY(bool enabledFinish READ enabledFinish WRITE setEnabledFinish)
    Q_PROPERTY(bool enabledHelp READ enabledHelp WRITE setEnabledHelp)
    Q_PROPERTY(bool enabledCancel READ enabledCancel WRITE setEnabledCancel)
    Q_PROPERTY(bool appropriate READ appropriate WRITE setAppropriate)
    Q_PROPERTY(QPixmap pixmap READ pixmap WRITE setPixmap)

public:
    /// A page created with a CWizard as parent belongs to that wizard (see wizard()).
    explicit CWizardPage(QWidget *parent = nullptr, const char *name = nullptr,
        Qt::WindowFlags flags = Qt::WindowFlags());
    ~CWizardPage() override;

    QString title() const;
    QString subTitle() const;
    QPixmap pixmap() const;

    QString textButtonBack() const;
    void setTextButtonBack(const QString &text);
    QString textButtonNext() const;
    void setTextButtonNext(const QString &text);
    QString textButtonCancel() const;
    void setTextButtonCancel(const QString &text);

    bool enabledBack() const;
    void setEnabledBack(bool enabled);
    bool enabledNext() const;
    void setEnabledNext(bool enabled);
    bool enabledFinish() const;
    void setEnabledFinish(bool enabled);
    bool enabledHelp() const;
    void setEnabledHelp(bool enabled);
    bool enabledCancel() const;
    void setEnabledCancel(bool enabled);

    bool appropriate() const;
    void setAppropriate(bool appropriate);

    /// The wizard the page was created in; null when its parent was not a CWizard.
    CWizard *wizard() const;

    /// The smallest a page is: 500 by 330, or what its content needs where that is more.
    static constexpr int MinimumWidth = 500;
    static constexpr int MinimumHeight = 330;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

public Q_SLOTS:
    virtual void setTitle(const QString &title);
    virtual void setSubTitle(const QString &subTitle);
    /// A null picture hides the picture label.
    virtual void setPixmap(const QPixmap &pixmap);
    virtual bool canGoNext();
    virtual bool canGoBack();
    virtual bool canFinish();

    /// Moves the wizard on exactly as its Next button does.
    void pageNext();
    /// Moves the wizard back exactly as its Back button does.
    void pageBack();

Q_SIGNALS:
    void setActive();
    void killActive();
    void wizardNext();
    void wizardBack();
    void wizardFinish();
    void wizardCanceled();
    void helpClicked();

protected:
    /// The labels of the page style that hold its title, sub-title and picture; a style
    /// without one of them passes null.
    void setStyleLabels(QLabel *title, QLabel *subTitle, QLabel *picture);
    /// Sets all five button flags at once, without asking the wizard to refresh.
    void setDefaultFlags(bool back, bool next, bool finish, bool help, bool cancel);
    /// Shows the built-in picture name (see CPicture) at size in label, one of the page's own
    /// labels. It is drawn only when it is first needed: when the page is polished or the
    /// picture is asked for. A page whose picture is replaced before then never draws it.
    void setBuiltInPicture(QLabel *label, const QString &name, const QSize &size);
    /// Forgets the built-in picture that label still waits for.
    void forgetBuiltInPicture(QLabel *label);
    /// Draws the built-in picture that label still waits for, if there is one.
    void drawBuiltInPicture(QLabel *label) const;

    bool event(QEvent *event) override;

private:
    void flagChanged();

    Q_DISABLE_COPY(CWizardPage)
    std::unique_ptr<CWizardPagePrivate> const d;
};

#endif // WIZARDPAGE_H

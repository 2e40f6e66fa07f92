#ifndef WIZARD_H
#define WIZARD_H

#include "widget.h"

#include <memory>

class CWizardPage;
class CWizardPrivate;
class QPushButton;

/// A window that shows one CWizardPage at a time above a row of Back, Next, Finish, Cancel and
/// Help buttons. Pages that are not appropriate are skipped; subclasses choose the page that
/// Next leads to through nextPage().
class CWizard : public CWidget
{
    Q_OBJECT

public:
    explicit CWizard(QWidget *parent = nullptr, const char *name = nullptr);
    ~CWizard() override;

    /// Starts drawing the built-in logo on another thread for the next wizard made, which
    /// then takes it instead of drawing it itself (see CPicture::prepare()).
    static void prepareDefaultLogo();

    /// Appends a page; it is shown only by showPage() or navigation.
    void addPage(CWizardPage *page);
    void showPage(CWizardPage *page);
    CWizardPage *currentPage() const;
    /// Null when index is out of range.
    CWizardPage *page(int index) const;
    int pageCount() const;
    /// Position of page in the page list, -1 when it is not there.
    int indexOf(CWizardPage *page) const;

    QPushButton *backButton() const;
    QPushButton *nextButton() const;
    QPushButton *finishButton() const;
    QPushButton *cancelButton() const;
    QPushButton *helpButton() const;

    /// Showing the window shows its current page (or its first one) first.
    void setVisible(bool visible) override;

    /// A null picture hides the logo.
    virtual void setLogoPixmap(const QPixmap &pixmap);
    /// The page that Next moves to from current; next is the page after current in list
    /// order (null after the last). Pages that are not appropriate are skipped from there on.
    virtual CWizardPage *nextPage(CWizardPage *current, CWizardPage *next);
    /// Called by Next just before it shows page.
    virtual void aboutToShowPage(CWizardPage *page);

public Q_SLOTS:
    virtual void setBackEnabled(CWizardPage *page, bool enabled);
    virtual void setNextEnabled(CWizardPage *page, bool enabled);
    virtual void setHelpEnabled(CWizardPage *page, bool enabled);
    virtual void setCancelEnabled(CWizardPage *page, bool enabled);

public:
    /// Asked before the window closes; false keeps it open.
    virtual bool canClose();

public Q_SLOTS:
    virtual void slotBack();
    virtual void slotNext();
    virtual void slotHelp();
    virtual void slotFinish();
    virtual void setFinishEnabled(CWizardPage *page, bool enabled);

Q_SIGNALS:
    void selected(const QString &title);
    void helpClicked();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CWizardPage;
    /// The minimum height the pages' wrapped texts need at the window's width.
    void fitHeightToWidth();
    void refreshButtons();
    void layOut();
    void pageRemoved();

    Q_DISABLE_COPY(CWizard)
    std::unique_ptr<CWizardPrivate> const d;
};

#endif // WIZARD_H

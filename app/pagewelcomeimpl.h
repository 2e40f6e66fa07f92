#ifndef PAGEWELCOMEIMPL_H
#define PAGEWELCOMEIMPL_H

#include "ui_pagewelcome.h"

#include <memory>

class CPageWelcomeImplPrivate;

/// The greeting page; a prerelease build says so.
class CPageWelcomeImpl : public CWizardPageWelcome, private Ui::CPageWelcome
{
    Q_OBJECT

public:
    explicit CPageWelcomeImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageWelcomeImpl() override;

    void setProductPixmap(const QPixmap &pixmap);

public Q_SLOTS:
    /// The text "default" (an unset configuration key) keeps the built-in title.
    void setTitle(const QString &title) override;
    void setSubTitle(const QString &subTitle) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void showProduct();

    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageWelcomeImpl)
    std::unique_ptr<CPageWelcomeImplPrivate> const d;
};

#endif // PAGEWELCOMEIMPL_H

#ifndef ENTERPASSWORDDLG_H
#define ENTERPASSWORDDLG_H

#include "dialog.h"

#include <QString>

#include <memory>

class CEnterPasswordDlgPrivate;

/// Asks for a user name and a password for one target (a device). With a settings path it
/// pre-fills the fields from the remembered password list and, when the check box is ticked,
/// stores the entered pair there (see CPasswordStore).
class CEnterPasswordDlg : public CDialog
{
    Q_OBJECT

public:
    explicit CEnterPasswordDlg(
        QWidget *parent = nullptr, const QString &name = QString(), bool modal = false);
    ~CEnterPasswordDlg() override;

    void setSettingsPath(const QString &path);
    void setTargetTitle(const QString &title);
    void setTarget(const QString &target);
    void setInfo(const QString &info);
    void setSavePasswordVisible(bool visible);

    QString user() const;
    QString password() const;
    /// Set when validate() turned the entered pair down.
    bool isRejected() const;

    /// The dialog's own check of an entered pair before it closes; accepts every pair.
    virtual bool validate(const QString &user, const QString &password);

protected Q_SLOTS:
    virtual void btnOK_clicked();
    virtual void editPassword_textChanged(const QString &text);
    virtual void editUser_textChanged(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    Q_DISABLE_COPY(CEnterPasswordDlg)
    std::unique_ptr<CEnterPasswordDlgPrivate> const d;
};

#endif // ENTERPASSWORDDLG_H

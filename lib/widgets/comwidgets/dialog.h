#ifndef DIALOG_H
#define DIALOG_H

#include <QDialog>

#include <memory>

class CDialogPrivate;

/// Base of the program's dialogs. Disabling it blocks mouse and key input to its children
/// (mouse moves included) without greying anything out; once shown it cannot grow.
class CDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CDialog() override;

    bool isEnabled() const;
    void setIconFromFile(const QString &name);

    void setVisible(bool visible) override;

public Q_SLOTS:
    void setEnabled(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Q_DISABLE_COPY(CDialog)
    std::unique_ptr<CDialogPrivate> const d;
};

#endif // DIALOG_H

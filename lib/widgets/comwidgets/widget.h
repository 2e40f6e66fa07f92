#ifndef WIDGET_H
#define WIDGET_H

#include <QWidget>

#include <memory>

class CWidgetPrivate;

/// Base of the program's windows. Disabling it blocks mouse clicks and keys without greying
/// anything out, and showing a window that cannot be maximized fixes its size.
class CWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CWidget() override;

    bool isEnabled() const;
    void setIconFromFile(const QString &name);
    /// The window icon a file name stands for (see setIconFromFile), null when none loads.
    static QIcon iconFromFile(const QString &name);

    void setVisible(bool visible) override;
    /// A shown window that keeps its size takes size as the size it keeps; any other widget
    /// is only resized.
    void setKeptSize(const QSize &size);

public Q_SLOTS:
    void setEnabled(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Q_DISABLE_COPY(CWidget)
    std::unique_ptr<CWidgetPrivate> const d;
};

#endif // WIDGET_H

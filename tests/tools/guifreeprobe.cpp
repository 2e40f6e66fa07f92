// A module that uses a widget, as a console module must not: tst_guifree_seesmodules shows that
// the check finds Qt Widgets in a module, not only in a program.
#include <QWidget>

extern "C" Q_DECL_EXPORT QWidget *guiFreeProbeWindow()
{
    return new QWidget;
}

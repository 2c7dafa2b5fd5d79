// A service that builds a widget: the check must refuse it.
#include <QLabel>

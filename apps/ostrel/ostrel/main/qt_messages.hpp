// Qt's own messages in the program's log: debug and info at Info, warnings and critical
// messages at Warn, and a fatal message takes the crash path (the report, then Qt's abort).
#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

namespace ostrel::main {

void route_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text);

} // namespace ostrel::main

/*
 * Sorts Qt's messages by severity into the program's log, except fatal ones, which go to the crash
 * hook.
 */
#include "ostrel/main/qt_messages.hpp"

#include <QMessageLogContext>
#include <QString>
#include <ostrel/diagnostics/crash.hpp>
#include <ostrel/main/log.hpp>

namespace ostrel::main {

void route_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        log(LogLevel::Info, "Qt: {}", text.toStdString());
        return;
    case QtWarningMsg:
    case QtCriticalMsg:
        log(LogLevel::Warn, "Qt: {}", text.toStdString());
        return;
    case QtFatalMsg: {
        // Converted here, before the crash path, which allocates nothing itself.
        static thread_local std::string message;
        // The buffer is static, so the text outlives this call, and per thread, so two threads
        // failing together do not overwrite each other's.
        message = text.toStdString();
        // Qt may give no file, and a string_view must not be built from a null pointer; a line of
        // 0 or below becomes 0.
        diagnostics::crash_hook(diagnostics::CrashInfo{
            message, context.file ? std::string_view(context.file) : std::string_view(),
            context.line > 0 ? static_cast<unsigned>(context.line) : 0u, 0});
        return;
    }
    }
}

} // namespace ostrel::main

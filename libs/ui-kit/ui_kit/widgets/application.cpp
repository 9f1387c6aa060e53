/*
 * Checks whether a display can be reached, and sets up, runs and tears down the Qt application
 * together with the kit's App. display_problem() works from environment variables and trial socket
 * connections alone, so it can run before an Application exists. The constructor builds the
 * QApplication first and the App second, then observes the theme mode so that each change rebuilds
 * the Qt palette; the destructor undoes this in reverse. run() blocks in the event loop until
 * quit() or another exit request ends it.
 */
#include "ui_kit/widgets/application.hpp"

#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <cstdlib>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <ui_kit/widgets/appearance.hpp>
#include <ui_kit/widgets/keys.hpp>
#include <ui_kit/widgets/style.hpp>
#include <ui_kit/widgets/window.hpp>
#include <unistd.h>

namespace ui_kit::widgets {
namespace {

// An unset variable and an empty one look the same to callers.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Connects to a local socket (a leading '\0' names an abstract one).
bool socket_answers(std::string_view path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that fills sun_path completely is refused too, so the zeroed array still ends in
    // '\0'.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::copy(path.begin(), path.end(), addr.sun_path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A file path is counted with its final '\0'. In an abstract name every byte counts, so an
    // extra zero at the end would name a different socket.
    socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (path[0] ? 1 : 0));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

bool x_display_answers(const std::string& display) {
    // ":N", ":N.S", "unix:N"; a display on another host is left to Qt.
    auto colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix")
        return true;
    // Cuts off the screen: ":0.1" gives "0", and the socket tried is /tmp/.X11-unix/X0.
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::string path = "/tmp/.X11-unix/X" + number;
    // A server may listen on the file socket, the abstract one or both, so one answer is enough.
    return socket_answers(path) || socket_answers(std::string(1, '\0') + path);
}

bool wayland_answers(const std::string& name) {
    // An absolute path is used as it stands; another name, such as "wayland-0", is taken relative
    // to XDG_RUNTIME_DIR and cannot be reached without it.
    if (!name.empty() && name[0] == '/')
        return socket_answers(name);
    std::string runtime = env("XDG_RUNTIME_DIR");
    return !runtime.empty() && socket_answers(runtime + "/" + name);
}

// Global because Qt's message handler is a plain function pointer that cannot carry state.
MessageSink message_sink = nullptr;

void forward_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (message_sink)
        message_sink(type, context, text);
}

} // namespace

std::optional<std::string> display_problem() {
    std::string platform = env("QT_QPA_PLATFORM");
    // Keeps the first platform of a list and drops its options: "wayland;xcb" is judged as
    // "wayland" alone.
    platform = platform.substr(0, platform.find_first_of(";:"));
    std::string wayland = env("WAYLAND_DISPLAY");
    std::string x = env("DISPLAY");
    if (platform == "xcb") {
        if (x.empty())
            return "DISPLAY ist nicht gesetzt";
        return x_display_answers(x) ? std::nullopt
                                    : std::optional("die Anzeige " + x + " antwortet nicht");
    }
    if (platform.starts_with("wayland")) {
        if (wayland.empty())
            return "WAYLAND_DISPLAY ist nicht gesetzt";
        return wayland_answers(wayland)
                   ? std::nullopt
                   : std::optional("die Anzeige " + wayland + " antwortet nicht");
    }
    if (!platform.empty())
        return std::nullopt; // offscreen and the like need no display
    if (wayland.empty() && x.empty())
        return "weder WAYLAND_DISPLAY noch DISPLAY ist gesetzt";
    // With no platform forced, one answering display of either kind is enough.
    if ((!wayland.empty() && wayland_answers(wayland)) || (!x.empty() && x_display_answers(x)))
        return std::nullopt;
    return "die Anzeige " + (x.empty() ? wayland : x) + " antwortet nicht";
}

struct Application::Impl {
    std::unique_ptr<QApplication> qapp;
    Subscription theme;
};

// The order here matters. The message handler comes first so that it also receives what
// QApplication reports while starting, and the rounding policy must be set before the application
// object exists.
Application::Application(int& argc, char** argv, ApplicationOptions options)
    : impl_(std::make_unique<Impl>()) {
    if (options.message_sink) {
        message_sink = options.message_sink;
        qInstallMessageHandler(&forward_message);
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setApplicationName(QString::fromStdString(options.application_name));
    QGuiApplication::setDesktopFileName(QString::fromStdString(options.desktop_file_name));
    impl_->qapp = std::make_unique<QApplication>(argc, argv);
    QApplication::setStyle(new Style);
    // Closing the last window does not end run(); the program has to call quit().
    QApplication::setQuitOnLastWindowClosed(false);
    impl_->qapp->installEventFilter(new KeyFilter(impl_->qapp.get()));
    app_ = std::make_unique<App>(std::make_shared<QtExecutor>());
    impl_->theme = observe(app_->theme_mode(), [this] { apply_theme(); });
    // The observer reports later changes only, so the first palette is applied by hand.
    apply_theme();
    // Only a running session bus: asking for one where none is set up would start one.
    std::string runtime = env("XDG_RUNTIME_DIR");
    if (options.follow_desktop_appearance &&
        (!env("DBUS_SESSION_BUS_ADDRESS").empty() ||
         (!runtime.empty() && ::access((runtime + "/bus").c_str(), F_OK) == 0)))
        new DesktopAppearance(QDBusConnection::sessionBus(), impl_->qapp.get());
}

// The subscription goes first because its callback uses app_. The App goes before the QApplication
// it was built on.
Application::~Application() {
    impl_->theme.reset();
    app_.reset();
    impl_->qapp.reset();
}

int Application::run(std::function<void()> launch) {
    // The zero timer fires only once the event loop is running, so quit() called from `launch`
    // takes effect; an exit request before exec() would be lost.
    QTimer::singleShot(0, impl_->qapp.get(), std::move(launch));
    return impl_->qapp->exec();
}

void Application::quit(int status) {
    // `status` becomes the return value of run().
    QCoreApplication::exit(status);
}

void Application::apply_theme() {
    const Theme& t = app_->theme();
    // Names used below must be among the kit's colours, since Theme::color() fails fatally on
    // others.
    auto c = [&](std::string_view name) { return qcolor(t.color(name)); };
    QPalette p;
    p.setColor(QPalette::Window, c("background"));
    p.setColor(QPalette::WindowText, c("foreground"));
    p.setColor(QPalette::Base, c("list.background"));
    p.setColor(QPalette::AlternateBase, c("list.even.background"));
    p.setColor(QPalette::Text, c("foreground"));
    p.setColor(QPalette::Button, c("secondary.background"));
    p.setColor(QPalette::ButtonText, c("secondary.foreground"));
    p.setColor(QPalette::Highlight, c("selection.background"));
    p.setColor(QPalette::HighlightedText, c("foreground"));
    p.setColor(QPalette::ToolTipBase, c("popover.background"));
    p.setColor(QPalette::ToolTipText, c("popover.foreground"));
    p.setColor(QPalette::PlaceholderText, c("muted.foreground"));
    p.setColor(QPalette::Link, c("link.foreground"));
    // A disabled control's text lies halfway between the text and the surface, so it reads as
    // unavailable in either theme; setColor above gave the disabled group the active colours.
    auto halfway = [](QColor a, QColor b) {
        // In the built-in light theme, text #16232d on #ffffff gives (22 + 255) / 2 = 138 for red
        // and #8a9196 in all.
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2,
                      (a.blue() + b.blue()) / 2);
    };
    const QColor surface = c("background");
    // Reads the active colours back from the palette, so it has to follow the calls that set them.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::PlaceholderText, QPalette::Link})
        p.setColor(QPalette::Disabled, role, halfway(p.color(QPalette::Active, role), surface));
    p.setColor(QPalette::Disabled, QPalette::Base, c("muted.background"));
    p.setColor(QPalette::Disabled, QPalette::Button, c("muted.background"));
    QApplication::setPalette(p);
    // The theme may have changed in colours the palette does not carry, so the windows are asked
    // to repaint as well.
    for (QWidget* w : QApplication::topLevelWidgets())
        w->update();
}

} // namespace ui_kit::widgets

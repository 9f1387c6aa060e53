#include "ui_kit/widgets/testing.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTextDocument>
#include <QWidget>
#include <ostrel_core/check.hpp>
#include <ui_kit/keys.hpp>

namespace ui_kit::widgets::testing {

QImage grab(QWidget* widget, double scale) {
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

QColor pixel(const QImage& image, QPointF logical) {
    QPointF device = logical * image.devicePixelRatio();
    return image.pixelColor(int(device.x()), int(device.y()));
}

QWidget* find(QWidget* root, const ElementId& id) {
    QString name = QString::fromStdString(id.str());
    if (root->objectName() == name)
        return root;
    return root->findChild<QWidget*>(name);
}

void press(QWidget* widget, std::string_view text) {
    auto k = Keystroke::parse(text);
    ostrel_core::check::that(k.has_value(), "press: keystroke does not parse");
    Qt::KeyboardModifiers mods;
    if (k->ctrl)
        mods |= Qt::ControlModifier;
    if (k->alt)
        mods |= Qt::AltModifier;
    if (k->shift)
        mods |= Qt::ShiftModifier;
    if (k->super)
        mods |= Qt::MetaModifier;
    static const std::pair<std::string_view, Qt::Key> named[] = {
        {"escape", Qt::Key_Escape}, {"enter", Qt::Key_Return},
        {"tab", Qt::Key_Tab},       {"backspace", Qt::Key_Backspace},
        {"delete", Qt::Key_Delete}, {"insert", Qt::Key_Insert},
        {"home", Qt::Key_Home},     {"end", Qt::Key_End},
        {"pageup", Qt::Key_PageUp}, {"pagedown", Qt::Key_PageDown},
        {"up", Qt::Key_Up},         {"down", Qt::Key_Down},
        {"left", Qt::Key_Left},     {"right", Qt::Key_Right},
        {"space", Qt::Key_Space},   {"menu", Qt::Key_Menu}};
    Qt::Key key = Qt::Key_unknown;
    const std::string& name = k->key;
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        key = Qt::Key(Qt::Key_A + (name[0] - 'a'));
    else if (name.size() == 1)
        key = Qt::Key(name[0]);
    else if (name[0] == 'f' && name.size() <= 3 && name[1] >= '1' && name[1] <= '9')
        key = Qt::Key(Qt::Key_F1 + std::stoi(name.substr(1)) - 1);
    for (const auto& [n, q] : named)
        if (n == name)
            key = q;
    QTest::keyClick(widget, key, mods);
}

void run_pending() {
    QCoreApplication::sendPostedEvents();
}

QString shown_hover_text(const QString& tip) {
    // The tooltip is a QLabel at Qt::AutoText.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

std::string hostile_text() {
    std::string text = "<b></b>Chef <chef@example.com>";
    for (int i = 0; i < 16; ++i)
        text += "<table><tr><td>";
    return text + "Termin";
}

std::vector<std::string> markup_guesses(QWidget* root, const QString& marker) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    std::vector<std::string> found;
    for (QWidget* w : widgets) {
        std::string name =
            std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
        if (auto* label = qobject_cast<QLabel*>(w);
            label && label->textFormat() != Qt::PlainText && label->text().contains(marker))
            found.push_back(name + " (label)");
        QString tip = w->toolTip();
        if (tip.contains(marker) && !shown_hover_text(tip).contains(marker))
            found.push_back(name + " (hover text)");
    }
    return found;
}

} // namespace ui_kit::widgets::testing

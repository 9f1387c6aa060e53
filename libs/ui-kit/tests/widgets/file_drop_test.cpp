// Files dropped from other programs: synthetic drag and drop events through the application, as
// the platform delivers them, onto a target widget or a child of it that takes no drops itself.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <ui_kit/widgets/file_drop.hpp>
#include <vector>

namespace {

namespace w = ui_kit::widgets;
using Paths = std::vector<std::string>;

std::unique_ptr<QMimeData> urls(const std::vector<const char*>& list) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> out;
    for (const char* url : list)
        out.push_back(QUrl(QString::fromUtf8(url)));
    data->setUrls(out);
    return data;
}

Paths strings(const w::FilePaths& paths) {
    Paths out;
    for (const auto& path : paths)
        out.push_back(path.string());
    return out;
}

// A target with a child that takes no drops of its own; `got` holds each drop's paths.
struct Scene {
    explicit Scene(w::FileDropTarget::Accepts accepts = {}) {
        child = new QWidget(&target);
        child->resize(40, 40);
        target.resize(100, 100);
        w::FileDropTarget::attach(
            &target, [this](w::FilePaths paths) { got.push_back(strings(paths)); },
            std::move(accepts));
    }
    ~Scene() {
        // Ends the drag the application remembers a target for.
        QDragLeaveEvent leave;
        QApplication::sendEvent(&target, &leave);
    }

    // Enter, then move: whether both were accepted; the enter's drop action.
    bool enter(QWidget* at, const QMimeData& data, Qt::DropActions actions,
               Qt::DropAction* chosen = nullptr) {
        QDragEnterEvent enter(QPoint(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(at, &enter);
        if (chosen != nullptr)
            *chosen = enter.dropAction();
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(QPoint(8, 8), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(at, &move);
        return move.isAccepted();
    }
    bool drop(QWidget* at, const QMimeData& data, Qt::DropActions actions) {
        QDropEvent drop(QPointF(8, 8), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(at, &drop);
        return drop.isAccepted();
    }

    QWidget target;
    QWidget* child = nullptr;
    std::vector<Paths> got;
};

struct DropCase {
    const char* name;
    std::vector<const char*> urls;
    bool text_only;
    Qt::DropActions actions;
    // Empty: the drag is refused.
    std::optional<Paths> paths;
    Qt::DropAction action;
};

void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class FileDrops : public testing::TestWithParam<DropCase> {};

TEST_P(FileDrops, OnlyLocalFilesAreTakenAsACopyOnTheTargetOrAChildOfIt) {
    const DropCase& c = GetParam();
    std::unique_ptr<QMimeData> data = urls(c.urls);
    if (c.text_only) {
        data = std::make_unique<QMimeData>();
        data->setText("/tmp/bericht.eml");
    }
    for (bool on_child : {false, true}) {
        SCOPED_TRACE(on_child ? "on the child" : "on the target");
        Scene scene;
        QWidget* at = on_child ? scene.child : &scene.target;
        Qt::DropAction chosen = Qt::IgnoreAction;
        const bool entered = scene.enter(at, *data, c.actions, &chosen);
        EXPECT_EQ(entered, c.paths.has_value());
        if (!entered) {
            EXPECT_TRUE(scene.got.empty());
            continue;
        }
        EXPECT_EQ(chosen, c.action);
        EXPECT_TRUE(scene.drop(at, *data, c.actions));
        EXPECT_EQ(scene.got, std::vector<Paths>{*c.paths});
    }
}

constexpr Qt::DropActions kFileManager = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

INSTANTIATE_TEST_SUITE_P(
    FileDrop, FileDrops,
    testing::Values(DropCase{"TwoFilesInOrder",
                             {"file:///tmp/b.eml", "file:///tmp/a.msg"},
                             false,
                             kFileManager,
                             Paths{"/tmp/b.eml", "/tmp/a.msg"},
                             Qt::CopyAction},
                    DropCase{"EscapedNameDecoded",
                             {"file:///tmp/Bericht%20f%C3%BCr%20M%C3%A4rz.eml"},
                             false,
                             kFileManager,
                             Paths{"/tmp/Bericht für März.eml"},
                             Qt::CopyAction},
                    DropCase{"WebAddressesLeftOut",
                             {"https://example.com/a.eml", "file:///tmp/a.pdf"},
                             false,
                             kFileManager,
                             Paths{"/tmp/a.pdf"},
                             Qt::CopyAction},
                    DropCase{"OnlyWebAddresses",
                             {"https://example.com/a.eml"},
                             false,
                             kFileManager,
                             std::nullopt,
                             Qt::IgnoreAction},
                    DropCase{
                        "TextWithoutFiles", {}, true, kFileManager, std::nullopt, Qt::IgnoreAction},
                    DropCase{"NoUrls", {}, false, kFileManager, std::nullopt, Qt::IgnoreAction},
                    DropCase{"LinkWhenNoCopy",
                             {"file:///tmp/a.eml"},
                             false,
                             Qt::MoveAction | Qt::LinkAction,
                             Paths{"/tmp/a.eml"},
                             Qt::LinkAction},
                    DropCase{"MoveOnlyRefused",
                             {"file:///tmp/a.eml"},
                             false,
                             Qt::MoveAction,
                             std::nullopt,
                             Qt::IgnoreAction}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileDrop, TheTargetsTestDecidesWhichFilesItTakes) {
    Scene scene([](const w::FilePaths& paths) {
        for (const auto& path : paths)
            if (path.extension() == ".eml")
                return true;
        return false;
    });
    EXPECT_FALSE(scene.enter(&scene.target, *urls({"file:///tmp/a.pdf"}), kFileManager));
    const auto mixed = urls({"file:///tmp/a.pdf", "file:///tmp/b.eml"});
    ASSERT_TRUE(scene.enter(&scene.target, *mixed, kFileManager));
    // The test only gates the drag; the drop hands over every local file.
    EXPECT_TRUE(scene.drop(&scene.target, *mixed, kFileManager));
    EXPECT_EQ(scene.got, (std::vector<Paths>{{"/tmp/a.pdf", "/tmp/b.eml"}}));
}

TEST(FileDrop, ADropWhoseDataLostItsFilesIsRefused) {
    Scene scene;
    ASSERT_TRUE(scene.enter(&scene.target, *urls({"file:///tmp/a.eml"}), kFileManager));
    EXPECT_FALSE(scene.drop(&scene.target, *urls({"https://example.com/a.eml"}), kFileManager));
    EXPECT_TRUE(scene.got.empty());
}

TEST(FileDrop, AttachingAgainReplacesTheTargetAndWidgetsWithoutOneTakeNoFiles) {
    QWidget plain;
    Scene scene;
    std::vector<Paths> second;
    w::FileDropTarget* first = w::FileDropTarget::of(&scene.target);
    ASSERT_NE(first, nullptr);
    w::FileDropTarget* now = w::FileDropTarget::attach(
        &scene.target, [&](w::FilePaths paths) { second.push_back(strings(paths)); });
    EXPECT_EQ(w::FileDropTarget::of(&scene.target), now);
    EXPECT_EQ(scene.target.findChildren<w::FileDropTarget*>().size(), 1);
    const auto data = urls({"file:///tmp/a.eml"});
    ASSERT_TRUE(scene.enter(&scene.target, *data, kFileManager));
    EXPECT_TRUE(scene.drop(&scene.target, *data, kFileManager));
    EXPECT_TRUE(scene.got.empty());
    EXPECT_EQ(second, (std::vector<Paths>{{"/tmp/a.eml"}}));

    EXPECT_EQ(w::FileDropTarget::of(&plain), nullptr);
    EXPECT_FALSE(scene.enter(&plain, *data, kFileManager));
}

} // namespace

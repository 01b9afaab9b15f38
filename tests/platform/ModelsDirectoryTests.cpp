#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace alignetta;

namespace {
// Sets or clears environment variables for one test and restores them after.
class ScopedEnvironment {
public:
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) qputenv(name.constData(), *value);
            else qunsetenv(name.constData());
        }
    }

private:
    void remember(const char* name) {
        if (qEnvironmentVariableIsSet(name)) saved_.emplace_back(name, qgetenv(name));
        else saved_.emplace_back(name, std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};
}  // namespace

TEST(ModelsDirectory, OverrideThenCacheThenHome) {
    ScopedEnvironment env;
    env.set("ALIGNETTA_MODELS_DIR", "/opt/models/");
    env.set("XDG_CACHE_HOME", "/var/cache/me");
    EXPECT_EQ(paths::modelsDirectory(), "/opt/models");

    env.set("ALIGNETTA_MODELS_DIR", "");
    EXPECT_EQ(paths::modelsDirectory(), "/var/cache/me/Alignetta/models");

    env.unset("ALIGNETTA_MODELS_DIR");
    env.set("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(paths::modelsDirectory(), QDir::homePath() + "/.cache/Alignetta/models");
    env.unset("XDG_CACHE_HOME");
    EXPECT_EQ(paths::modelsDirectory(), QDir::homePath() + "/.cache/Alignetta/models");
}

namespace {
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("model");
}
}  // namespace

// A model is taken from the user's cache first, then from the XDG data
// folders in their order (where `cmake --install` puts it); the override
// folder stands alone.
TEST(ModelsDirectory, LookupGoesFromTheCacheAlongTheDataFolders) {
    QTemporaryDir root;
    const QString cache = root.filePath("cache/Alignetta/models/");
    const QString first = root.filePath("first/alignetta/models/");
    const QString second = root.filePath("second/alignetta/models/");
    ScopedEnvironment env;
    env.unset("ALIGNETTA_MODELS_DIR");
    env.set("XDG_CACHE_HOME", root.filePath("cache").toLocal8Bit());
    env.set("XDG_DATA_DIRS", (root.filePath("first") + ":" + root.filePath("second")).toLocal8Bit());

    const QStringList folders = paths::modelSearchDirectories();
    ASSERT_GE(folders.size(), 3);
    EXPECT_EQ(folders.front(), QDir::cleanPath(cache));
    EXPECT_LT(folders.indexOf(QDir::cleanPath(first)), folders.indexOf(QDir::cleanPath(second)));
    EXPECT_GT(folders.indexOf(QDir::cleanPath(first)), 0);

    // Nowhere: the cache's path, the place the setup fills.
    EXPECT_EQ(paths::modelPath("movenet_thunder.onnx"), cache + "movenet_thunder.onnx");
    struct Step {
        QString add;
        QString expected;
    };
    const Step steps[] = {
        {second + "movenet_thunder.onnx", second + "movenet_thunder.onnx"},
        {first + "movenet_thunder.onnx", first + "movenet_thunder.onnx"},
        {cache + "movenet_thunder.onnx", cache + "movenet_thunder.onnx"},
    };
    for (const Step& step : steps) {
        touch(step.add);
        EXPECT_EQ(paths::modelPath("movenet_thunder.onnx"), step.expected) << step.add.toStdString();
    }
    // Each file on its own: one missing from the cache comes from a data folder.
    touch(second + "blazeface.onnx");
    EXPECT_EQ(paths::modelPath("blazeface.onnx"), second + "blazeface.onnx");

    // The override is the only place looked at, even when it is empty.
    const QString empty = root.filePath("empty");
    QDir().mkpath(empty);
    env.set("ALIGNETTA_MODELS_DIR", empty.toLocal8Bit());
    EXPECT_EQ(paths::modelSearchDirectories(), QStringList{empty});
    EXPECT_EQ(paths::modelPath("movenet_thunder.onnx"), empty + "/movenet_thunder.onnx");
}

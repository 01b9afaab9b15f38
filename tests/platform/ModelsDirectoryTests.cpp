#include "platform/Paths.h"

#include <QDir>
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

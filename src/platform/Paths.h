#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace alignetta::paths {

// The application's folder for its database and files:
// $XDG_DATA_HOME/Alignetta (created owner-only on first use).
QString applicationSupportDirectory();

// The folder of the settings file: $XDG_CONFIG_HOME/Alignetta.
QString configurationDirectory();

// The system's temporary folder (TMPDIR or /tmp), without a trailing slash.
QString temporaryDirectory();

// A folder of this user's own for short-lived files: $XDG_RUNTIME_DIR/Alignetta
// when the runtime folder exists, else <temporary folder>/Alignetta-<uid>.
// Created owner-only; a folder that is a symbolic link, is owned by another
// user or is open to others is refused. Empty when no safe folder exists.
QString privateTemporaryDirectory();

// The folder of the prepared pose and posture models (scripts/prepare-models.sh
// writes them there): $ALIGNETTA_MODELS_DIR when set and not empty, else
// $XDG_CACHE_HOME/Alignetta/models, else $HOME/.cache/Alignetta/models.
// Not created here.
QString modelsDirectory();

// Where a prepared model is looked for, in order: with $ALIGNETTA_MODELS_DIR
// set, that folder alone; else the user's cache (modelsDirectory()), then
// alignetta/models in each XDG data folder ($XDG_DATA_HOME, then
// $XDG_DATA_DIRS; `cmake --install` puts the models in the prefix's share
// folder), then share/alignetta/models beside the executable's bin folder.
QStringList modelSearchDirectories();

// The first existing <folder>/<relativePath> along modelSearchDirectories();
// the one in the first folder when none exists, so a "not found" names the
// place the setup fills.
QString modelPath(const QString& relativePath);

// The converted model <resourceName>.onnx along the same folders, as a
// native path for the inference engines.
std::string onnxModelPath(const QString& resourceName);

// Marks a file as one that backup tools should skip (the freedesktop
// extended attribute user.xdg.robots.backup = "false"). Returns false when the
// file system does not take it.
bool setExcludedFromBackup(const QString& filePath);

// Creates the folder and its parents; the last component is made owner-only
// (0700) when it is created. Returns false when it cannot be created.
bool ensurePrivateDirectory(const QString& path);

}  // namespace alignetta::paths

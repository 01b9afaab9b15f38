/*
 * Maps the error code to fixed text; an unmatched code gives an empty string.
 */
#include "storage/StorageError.h"

namespace alignetta {

QString StorageError::description() const { return QString::fromUtf8(what()); }

const char* StorageError::what() const noexcept {
    switch (code_) {
    case Code::databaseUnavailable: return "The local database is unavailable.";
    }
    return "";
}

}  // namespace alignetta

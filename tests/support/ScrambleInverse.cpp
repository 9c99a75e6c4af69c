#include "support/ScrambleInverse.h"

#include "shared/Hash.h"
#include "shared/MFunStr.h"

namespace shared_testing {

std::string Unscramble(const ScrambleTable& table, std::string_view scrambled) {
    if (scrambled.size() < 2) return "<bad markers>";
    int x = scrambled.front() - 32;
    int y = scrambled.back() - 32;
    if (x < 0 || x >= kScramblePadRows || y < 0 || y >= kScramblePadRows) return "<bad markers>";
    // From the rows themselves, not the table's ready maps, so that maps built the
    // wrong way round cannot undo themselves here.
    return Translate(scrambled.substr(1, scrambled.size() - 2), table.Row(y), table.Row(x));
}

}  // namespace shared_testing

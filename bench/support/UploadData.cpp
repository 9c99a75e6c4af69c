/*
 * Supplies the input of the upload benchmarks. The lines are built and scrambled on the first call
 * and the same vector is returned after that, so calling once before the timed loop keeps this
 * cost out of it. The scenario is made anew for each caller.
 */
#include "UploadData.h"

#include "shared/Hash.h"

namespace bench_support {

const std::vector<std::string>& ScrambledInvoiceLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 4096; ++i) {
            std::string plain = "INV" + std::to_string(100000 + i) + "|NDC 00093-7180-" + std::to_string(i % 97) +
                                "|AMOXICILLIN 500MG CAP 100CT|QTY " + std::to_string(i % 40) +
                                "|UNIT 12.34|EXT 493.60|LOT A" + std::to_string(i * 7 % 10000) + "|EXP 2027-06";
            // Gives each line the same length, however many digits its numbers have.
            plain.resize(100, ' ');
            out.push_back(ScrambleTable::BuiltIn().Scramble(plain, 1234567u + static_cast<unsigned>(i)));
        }
        return out;
    }();
    return lines;
}

standin::Scenario SignedOnUploader() {
    standin::Scenario scenario;
    standin::User user;
    user.name = "PHARMACIST,BENCH";
    user.access = "BENCH1";
    user.verify = "BENCH1PASS!";
    user.mayUpload = true;
    scenario.users.push_back(user);
    scenario.askCodes = false;
    scenario.autoUser = user.name;
    return scenario;
}

}  // namespace bench_support

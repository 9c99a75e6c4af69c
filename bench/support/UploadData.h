// What the upload benchmarks share: scrambled invoice lines, and a stand-in
// scenario whose one user is signed on without codes and may upload.
#pragma once

#include "server/Scenario.h"

#include <string>
#include <vector>

namespace bench_support {

// 4096 scrambled invoice lines of about 100 characters, to be cycled through.
const std::vector<std::string>& ScrambledInvoiceLines();

standin::Scenario SignedOnUploader();

}  // namespace bench_support

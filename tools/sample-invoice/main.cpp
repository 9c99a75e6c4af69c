// tolvane-sample-invoice: writes a drug wholesaler's invoice file as the vendor's
// software would, the same bytes on every run, for the demo and the benchmarks.
//
//   tolvane-sample-invoice [--lines N] [--lf] FILE
//   tolvane-sample-invoice --help | --version
//
// N is the number of lines (default 300): invoices of a header, up to 250 item
// lines and a total line, one after another. Lines end in CR LF, or LF with --lf.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/command_line.h"

namespace {

// Writes invoices one after another until the file has the number of lines asked for. Products,
// quantities, lots and expiry dates are drawn from one generator with a fixed seed, so a run
// repeats the one before it. The draws share the generator's state: adding or removing one changes
// the values drawn after it. The count of written lines runs across invoices, and the last invoice
// is cut to fit. Prices and totals stay in whole cents until they are printed.
struct Product {
    const char* ndc;
    const char* description;
    const char* unit;
    int priceCents;  // per unit
};

const Product kProducts[] = {
    {"00071-0155-23", "LIPITOR 10MG TABLET 90CT BTL", "BT", 42550},
    {"00093-0058-01", "AMOXICILLIN 500MG CAPSULE 100CT", "BT", 1240},
    {"00378-0018-01", "METOPROLOL TARTRATE 25MG TAB 100CT", "BT", 895},
    {"00904-5306-61", "ACETAMINOPHEN 325MG TAB UD 100CT", "BX", 610},
    {"00409-4888-01", "SODIUM CHLORIDE 0.9% INJ 10ML VIAL", "EA", 95},
    {"00338-0049-04", "DEXTROSE 5% IN WATER 1000ML BAG", "EA", 310},
    {"00603-3341-21", "IBUPROFEN 800MG TABLET 100CT", "BT", 1375},
    {"00781-1506-10", "OMEPRAZOLE DR 20MG CAPSULE 1000CT", "BT", 8920},
    {"00054-4297-25", "PREDNISONE 10MG TABLET 100CT", "BT", 780},
    {"00006-0749-54", "JANUVIA 100MG TABLET 30CT", "BT", 52380},
    {"00025-1525-31", "CELEBREX 200MG CAPSULE 100CT", "BT", 61240},
    {"00185-0221-01", "LISINOPRIL 20MG TABLET 100CT", "BT", 520},
    {"00641-6006-25", "HEPARIN 5000 UNIT/ML INJ 1ML 25CT", "BX", 4150},
    {"00143-9898-25", "ONDANSETRON 2MG/ML INJ 2ML 25CT", "BX", 1890},
    {"63323-0262-01", "KETOROLAC 30MG/ML INJ 1ML VIAL", "EA", 145},
    {"00074-3799-13", "SYNTHROID 100MCG TABLET 90CT", "BT", 9815},
    {"68180-0513-01", "METFORMIN HCL 500MG TABLET 100CT", "BT", 430},
    {"00591-0405-01", "HYDROCHLOROTHIAZIDE 25MG TAB 100CT", "BT", 365},
    {"00002-8215-01", "HUMALOG 100 UNIT/ML KWIKPEN 5X3ML", "PK", 53020},
    {"00049-4960-50", "ZOLOFT 50MG TABLET 30CT", "BT", 10470},
};
// Taken from the table, so a new product needs no other change; but it is also the bound of the
// product draw, so a different count changes which products are picked.
constexpr int kProductCount = sizeof kProducts / sizeof kProducts[0];
// A full invoice is therefore 252 lines with its header and total. The default 300 lines make one
// full invoice and a second of 48: a header, 46 items and a total.
constexpr int kItemsPerInvoice = 250;

class Random {
public:
    // A linear congruential step, modulo 2^64 through unsigned wraparound. The shift keeps the
    // upper 31 bits, because the low bits of such a generator repeat after short periods. The
    // result is from 0 to bound - 1, so bound must not be 0.
    std::uint32_t Next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>((state_ >> 33) % bound);
    }

private:
    std::uint64_t state_ = 20261221;
};

// Integer arithmetic keeps the cents exact: 42550 gives "425.50" and 95 gives "0.95". The amount
// must not be negative, since the remainder would carry a minus sign of its own.
std::string Money(long long cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
    return text;
}

const char* const kUsage =
    "usage: tolvane-sample-invoice [--lines N] [--lf] FILE\n"
    "       tolvane-sample-invoice --help | --version\n"
    "Writes a deterministic sample invoice of N lines (default 300) to FILE, with CR LF\n"
    "line ends (LF with --lf). Exit status: 0 written; 1 FILE could not be written;\n"
    "2 wrong arguments. A value may also follow its option after an equals sign\n"
    "(--lines=1000).\n";

int Refuse(const std::string& problem) { return platform::RefuseArgument("tolvane-sample-invoice", problem, 2); }

}  // namespace

int main(int argc, char** argv) {
    long long lines = 300;
    const char* end = "\r\n";
    std::string path;
    platform::ParsedCommandLine parsed;
    if (auto status = platform::ReadCommandLine(argc, argv, {"tolvane-sample-invoice", kUsage, 2},
                                                {{"--lines", true}, {"--lf"}}, parsed))
        return *status;
    for (const platform::Argument& a : parsed.arguments) {
        if (a.Is("--lines")) {
            char* stop = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so an old value
            // would look like a failure.
            errno = 0;
            lines = std::strtoll(a.value.c_str(), &stop, 10);
            // Empty text, trailing characters such as in "10x", overflow and negative numbers are
            // refused. Zero passes and gives an empty file.
            if (a.value.empty() || *stop || errno || lines < 0)
                return Refuse("--lines takes a whole number of lines, not '" + a.value + "'");
        } else if (a.Is("--lf")) {
            end = "\n";
        } else if (path.empty() && !a.value.empty()) {
            // An empty path means that none has been given yet, so an empty operand is not stored
            // but refused below, like a second one.
            path = a.value;
        } else {
            return Refuse("extra operand '" + a.value + "'");
        }
    }
    if (path.empty()) return Refuse("missing operand: the FILE to write");
    // Binary mode writes the chosen line ends unchanged on every platform. An existing file is
    // emptied here, after the arguments have been checked.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::perror(path.c_str());
        return 1;
    }
    // Static because the stream uses the buffer until fclose, and a megabyte is a lot for the
    // stack. setvbuf has to come before the first write.
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

    Random random;
    long long written = 0;
    for (int invoice = 1; written < lines; ++invoice) {
        // Runs from 1 to 28 and starts again: invoice 28 has day 28, invoice 29 day 1.
        int day = 1 + (invoice - 1) % 28;
        std::fprintf(out, "HDR^%08d^2026-12-%02d^CARDINAL HEALTH 110 LLC^ACCT 4418-2093^SHIP TO MAIN PHARMACY BLDG 3%s",
                     7100000 + invoice, day, end);
        ++written;
        long long total = 0;
        int items = 0;
        // Stopping at lines - 1 keeps one line free for the total.
        for (; items < kItemsPerInvoice && written < lines - 1; ++items) {
            const Product& p = kProducts[random.Next(kProductCount)];
            int quantity = 1 + static_cast<int>(random.Next(48));
            long long extended = static_cast<long long>(p.priceCents) * quantity;
            total += extended;
            // The strings made by Money live until the whole call is done, so their c_str()
            // pointers hold. The lot is a letter from A to Z and five digits; the expiry runs from
            // 2027 to 2030, months 01 to 12.
            std::fprintf(out, "ITM^%06d^%s^%s^%s^%d^%s^%s^LOT %c%05u^EXP 20%02u-%02u%s", items + 1, p.ndc, p.description, p.unit,
                         quantity, Money(p.priceCents).c_str(), Money(extended).c_str(), 'A' + random.Next(26),
                         random.Next(100000), 27 + random.Next(4), 1 + random.Next(12), end);
            ++written;
        }
        if (written < lines) {
            std::fprintf(out, "TOT^%d^%s%s", items, Money(total).c_str(), end);
            ++written;
        }
    }
    // Closing writes out what is still in the buffer, so a full disk may show here first.
    if (std::fclose(out) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    return 0;
}

/*
 * Scrambles a line by drawing two different table rows from the clock and passing each character
 * through a map prepared for that pair. A ScrambleTable is checked and expanded once, in its
 * constructor, and only read afterwards, so threads share it without a lock. The free Scramble
 * functions fetch the process-wide table, loaded on first use, and go through ScrambleTo, which
 * draws the rows and calls Substitute. That takes 32-byte vector steps where the processor has
 * them and a byte loop for the rest, with equal results. Between lines, only each thread's last
 * draw is remembered.
 */
#include "shared/Hash.h"

#include <chrono>
#include <cstdint>

#include "platform/settings.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Generated once from the system's random source; the server holds the same rows.
const std::array<std::string_view, kScramblePadRows> ScramblePad = {
    "63nswgeI0C]cTxMz/5'aR1.=Q&| !v\"hJE`iWZ7;%_9\?4G}oKdmy#O$B{*HFXtlU)<b~L:\\VpjAN-Yufr(k8>q[P+2D,S@",
    "v'6fU8b{aE+S\?>C_cG%t$/e#Iw3x!N DW\\F:My2rZh*]qnT}[kXQV1)-H;,BOJo9idmglY&(j|Rsz@4L70=<5\"p~PuA.K`",
    "Pd=\?+AE%3{5BwF<M!fU]i# >p&W0'@-RtrqO,JKv[\\kS|Q(h_*`x~sZ8C4g;yo.1IX:)D9be6/\"$GYjTlNHV7cLn}2mauz",
    "7<hMIO +NdXZzpW`ncs;&e.BK]ubofHRqA'jl\?t90[(F{51\">}a:$D%4k62U/=JT@y~ES!v#V8GY-ri)Q\\x_m,|wgL*P3C",
    "]Pb56t C3O}HE1ynkKeVX|(icpW:*>7A-j@m=,'fL\\J~FMxN_QT.9Sq`RzY[h4sdloZu\?Bg;DrU/<2$G#80%a+){\"&w!Iv",
    "kWpTlIMK )\?iFHZ@x,$01yLPN:3<*#qr_[X(Cw6QgVY!eusS\"\\EOJnB+8D|md/5Gfz]%`co9h;'4Ua}{R&2bA.=t>~vj7-",
    "9uGP}7#SXQMaVpI3(m]j>RWk\?DgieO@1h\"+AyKf$'t52ZC*;o|dJ<v:-4sc_{=E .`x%6Y)w!0Lq/zbBnUNH[8~T\\,F&rl",
    "U!eAmHxi`= R*\\8QdL[]&'SB_\"C}$wvX:5EypNgjW4l#hZ9F{tu;K7)b,-\?fnMT+q3|JGoPcD>%s(60~/<1Ora@zYVIk2.",
    "5r<%,SFIGu8\")Y!e`M.RP+\?fd$/lJtOV;4[}|N]BTL a>q7E2(C63km&sQ'v~w#Z=*9pDWjc0iX\\z:hU-A@xn_Hbo1yg{K",
    "TIF$;p2sfRanQ-\?]+#1&KzXP/[xg96vqLm<0UM4WwH(Vu5,_.JE`7Zhe8tbO@A!|GCk=\"No{:*ij>lD~y)\\crBS'3Y }%d",
    ":K1\\4`D( dkzi~SyF60VBELTZ/r+@e*oH{!W-\?m.2,\"&Y;M>}[#Q]A7IcjwNJ_Pg)xpuCOl%f<38s|hn9$'q=t5GXRvabU",
    "}ts/ xfF+i|8AB>\\\?J9={RgeGncYHW;auy#kvU.dP1MN(%&SzDwpXh-`<l!Tq@~]IVOQC\"r,b*0)3EZ'_Ko4$6mj:25L[7",
    "2Kg:CjWFQ`PBs8'1O&]#AI;!+{H}SRfaGd<o9)z7h\"qJv\\@ nYxU>5*|_c=kMrTtVpDm\?3wb(Z0,l/uL-%4yNX6e[i.E~$",
    "0oLh3Wf`N'w;6v{XY~-:U|i\".RHP!<zdy][m,B2ZC>saxA)cr%47q&G O+ne\\5#kF8QD/(V*\?j1J=}Eg$MT@Sbt9pI_uKl",
    "IK @l(wYDdPkHu,!J2[8qazM%]/4iC9e&p*hx3{$nBLoS7.fsrj;|6=:<Ac#1Xmy)F>N`ZbGQ-'T5O\?R+t}\\~E\"W0vV_gU",
    "J Zh\?K\\i}L7vO&f[]\"MctY>pu@Hk|U<9Sy~on5#zsC8=XdTr4!eb'+G`1/x.VjDqawm;6N{)RBg3$IQ%ElW*-0F2:_,PA(",
    "Q U\\/}04m\"H!G6Ji(vwzW;)l5tTcnRxDfhX&-Ky+k@%_\?8rN:q#M'uVd.*j=S,p~E7Z`Y1$[s>oF]PB3C|geO{<LbA9Ia2",
    "WBji;E9G<0h\\g)nC$lYF&p|~uf{.3mM}\?xw`q:eOLbk#cJXa4R!T_/(1[-7PyN@%tzDKrv\">AI2Z]6+Hs5dSQVU'8*, =o",
    "/\?1S#Zn>MrYueF 4'J;Tch!o,mdAgEiD9tkj(-+8|QC_~q7*]NUfx$sX&L2=[3}G<p6V%0@KHRPb\\.O5{zva:`WlB\"yI)w",
    "0&W6Fs8DSEmNhRrd1%,G<wqZ.BXLJI@lM5-2gOV>v$yk{x=K/C\\'t*ipn73z:u]U~oa4\"|jef9}(T[#;`cP) YA!QH_\?+b",
};

// The length, the allowed range and the ban on repeats together prove a permutation: 94 different
// characters out of 94 allowed ones leave none missing. The constructor relies on this for maps
// that can be reversed.
bool IsScramblePadRow(std::string_view row) {
    if (row.size() != static_cast<std::size_t>(kScramblePadRowLength)) return false;
    std::array<bool, 256> seen{};
    for (char c : row) {
        auto b = static_cast<unsigned char>(c);
        if (b < 32 || b > 126 || b == '^' || seen[b]) return false;
        seen[b] = true;
    }
    return true;
}

ScrambleTable::ScrambleTable(const std::array<std::string_view, kScramblePadRows>& rows) {
    for (int i = 0; i < kScramblePadRows; ++i) {
        if (!IsScramblePadRow(rows[i]))
            throw ScramblePadError("row " + std::to_string(i + 1) +
                                   " is not the 94 printable characters other than \"^\", each once");
        rows_[i] = std::string(rows[i]);
    }
    for (int from = 0; from < kScramblePadRows; ++from) {
        for (int to = 0; to < kScramblePadRows; ++to) {
            // Pairs are stored row by row, so from 3 and to 7 is entry 3 * 20 + 7 = 67; Map and
            // Substitute use the same formula.
            ByteMap& map = maps_[from * kScramblePadRows + to];
            // Starting from the identity is what leaves the caret, control characters and high
            // bytes unchanged, as no row holds them.
            for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
            for (int p = 0; p < kScramblePadRowLength; ++p)
                map[static_cast<unsigned char>(rows_[from][p])] = static_cast<unsigned char>(rows_[to][p]);
            NibbleTables& nibbles = nibbles_[from * kScramblePadRows + to];
            // Copied from the finished map, so both lookups agree. "A" is 65, and 65 - 32 = 33
            // puts it in table 2 at position 1.
            for (int b = 32; b < 128; ++b) nibbles[(b - 32) >> 4][(b - 32) & 15] = map[b];
        }
    }
}

// Splits at the caret, which can serve as separator because no valid row contains it. The row
// contents are checked by the constructor, which also copies them, so the stored text need not
// outlive the call.
ScrambleTable ScrambleTable::FromStored(std::string_view stored) {
    std::array<std::string_view, kScramblePadRows> rows;
    std::size_t start = 0;
    for (int i = 0; i < kScramblePadRows; ++i) {
        std::size_t stop = stored.find('^', start);
        bool last = i == kScramblePadRows - 1;
        // The first 19 rows must be followed by a caret and the last must not, so both too few and
        // too many rows are refused.
        if (last != (stop == std::string_view::npos))
            throw ScramblePadError("it does not hold exactly 20 rows joined by \"^\"");
        rows[i] = stored.substr(start, last ? stored.npos : stop - start);
        start = stop + 1;
    }
    return ScrambleTable(rows);
}

const ScrambleTable& ScrambleTable::BuiltIn() {
    static const ScrambleTable table(ScramblePad);
    return table;
}

std::string ScrambleTable::Scramble(std::string_view text, std::uint32_t msSinceMidnightUtc) const {
    std::string result(text.size() + 2, '\0');
    ScrambleTo(text, msSinceMidnightUtc, result.data());
    return result;
}

void ScrambleTable::ScrambleTo(std::string_view text, std::uint32_t msSinceMidnightUtc, char* out) const {
    const ScrambleRows rows = DrawScrambleRows(msSinceMidnightUtc);
    // The row numbers travel as characters from 32 to 51, so row 3 is sent as "#". Empty text
    // still yields these two bytes.
    out[0] = static_cast<char>(32 + rows.x);
    Substitute(rows.x, rows.y, text, out + 1);
    out[text.size() + 1] = static_cast<char>(32 + rows.y);
}

namespace {

void SubstituteBytes(const ScrambleTable::ByteMap& map, const char* in, std::size_t size, char* out) {
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(map[static_cast<unsigned char>(in[i])]);
}

#if defined(__x86_64__)
// 32 bytes at a time: byte b in 32..127 is looked up in table (b - 32) / 16 at
// (b - 32) % 16; every other byte falls outside the six tables and is kept.
// A byte-by-byte lookup is the larger part of scrambling an invoice; this is
// several times faster.
__attribute__((target("avx2"))) inline void Substitute32(const __m256i (&table)[6], const char* in, char* out) {
    const __m256i low = _mm256_set1_epi8(0x0F);
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    // The subtraction wraps for bytes below 32: 10 becomes 234, whose upper half is 14 and matches
    // none of the six tables. For 200 the upper half is 10, which matches none either.
    __m256i index = _mm256_sub_epi8(v, _mm256_set1_epi8(32));
    __m256i column = _mm256_and_si256(index, low);
    // There is no shift for single bytes, so the 16-bit one pulls in bits from the neighbouring
    // byte, and the mask removes them.
    __m256i row = _mm256_and_si256(_mm256_srli_epi16(index, 4), low);
    __m256i result = v;
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) {
        __m256i hit = _mm256_cmpeq_epi8(row, _mm256_set1_epi8(static_cast<char>(k)));
        result = _mm256_blendv_epi8(result, _mm256_shuffle_epi8(table[k], column), hit);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), result);
}

__attribute__((target("avx2"))) std::size_t SubstituteAvx2(const std::array<std::array<unsigned char, 16>, 6>& tables,
                                                           const char* in, std::size_t size, char* out) {
    __m256i table[6];
    // The shuffle looks up within each 16-byte half of the register separately, so each table is
    // loaded into both halves.
    for (int k = 0; k < 6; ++k)
        table[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tables[k].data())));
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) Substitute32(table, in + i, out + i);
    // The last bytes as the last 32, some done twice: short lines would otherwise
    // spend as long on their tail as on the rest. Only where the output does not
    // overlap the input, which those bytes are read from again.
    if (i < size && i >= 32 && (out + size <= in || in + size <= out)) {
        // With 70 bytes the loop stops at 64, and this step covers 38 to 69. Bytes 38 to 63 are
        // computed again from unchanged input and come out the same.
        Substitute32(table, in + size - 32, out + size - 32);
        i = size;
    }
    // The count of bytes finished; the caller does the rest one by one.
    return i;
}

// Must be asked before SubstituteAvx2 is called, since a processor without these instructions
// would stop the program on them.
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void ScrambleTable::Substitute(int from, int to, std::string_view text, char* out) const {
    std::size_t done = 0;
#if defined(__x86_64__)
    if (text.size() >= 32 && HasAvx2())
        done = SubstituteAvx2(nibbles_[from * kScramblePadRows + to], text.data(), text.size(), out);
#endif
    SubstituteBytes(Map(from, to), text.data() + done, text.size() - done, out + done);
}

namespace {

// splitmix64: seeding is one assignment, so a fresh generator per line costs nothing.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        // Clock values are close together, so the seeds are too; the shifts and multiplications
        // spread such neighbours over the whole 64-bit range.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, Bound) by multiply and shift (Lemire); the few 32-bit values
    // that would favour some results are drawn again, so there is no bias.
    template <std::uint32_t Bound>
    int Below() {
        // This is 2^32 modulo Bound. For 20 it is 16, so 16 of the 2^32 possible draws are
        // repeated and each result keeps exactly 214,748,364.
        constexpr std::uint32_t threshold = static_cast<std::uint32_t>(-Bound) % Bound;
        for (;;) {
            // The upper half of the product is the result and the lower half decides whether it
            // counts. With Bound 20, a draw of 2^31 + 1 gives 10 with remainder 20 and is kept;
            // 2^31 gives remainder 0 and is drawn again.
            std::uint64_t product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(Next() >> 32)) * Bound;
            if (static_cast<std::uint32_t>(product) >= threshold) return static_cast<int>(product >> 32);
        }
    }

private:
    std::uint64_t state_;
};

}  // namespace

ScrambleRows DrawScrambleRows(std::uint32_t msSinceMidnightUtc) {
    // Lines of one tick draw the same rows: keep the last draw for the next line.
    thread_local std::uint32_t lastClock = ~0u;
    // Kept per thread, so no lock is needed. The starting clock of ~0u lies above 86,399,999, the
    // highest value MillisecondsSinceMidnightUtc returns.
    thread_local ScrambleRows last{};
    if (msSinceMidnightUtc == lastClock) return last;
    SplitMix64 random(msSinceMidnightUtc);
    int x = random.Below<kScramblePadRows>();
    int y;
    // Equal rows would leave the text unchanged. Only y is drawn again, so x keeps its even
    // spread.
    do y = random.Below<kScramblePadRows>();
    while (y == x);
    lastClock = msSinceMidnightUtc;
    last = {x, y};
    return last;
}

ScrambleTable LoadScramblePad() {
    const std::string where =
        "The \"" + std::string(kScramblePadValue) + "\" setting under \"" + std::string(kScramblePadKey) + "\"";
    // Only a value that is truly absent means the built-in table: a store that
    // cannot be read may hold another, and lines scrambled with the wrong table
    // would reach the server as lines it cannot read.
    std::optional<std::string> stored;
    try {
        auto key = platform::RegistryKey::OpenRead(kScramblePadKey);
        if (!key) return ScrambleTable::BuiltIn();
        stored = key->ReadText(kScramblePadValue);
    } catch (const platform::RegistryStoreError& e) {
        throw ScramblePadError(where + " cannot be read from the settings store " + e.store().string() + ": " +
                               e.reason() + ".");
    } catch (const platform::RegistryError& e) {
        throw ScramblePadError(where + " cannot be read: " + e.what());
    }
    // An empty value counts as not set, while any other must parse: a bad table throws below and
    // does not fall back to the built-in one.
    if (!stored || stored->empty()) return ScrambleTable::BuiltIn();
    try {
        return ScrambleTable::FromStored(*stored);
    } catch (const ScramblePadError& e) {
        throw ScramblePadError(where + " is refused: " + e.what() + ".");
    }
}

const ScrambleTable& ActiveScramblePad() {
    // Initialised once even when threads race here. If loading throws, the table stays unset and
    // the next call tries again; after a success, a changed setting is not seen until the process
    // restarts.
    static const ScrambleTable table = LoadScramblePad();
    return table;
}

std::uint32_t MillisecondsSinceMidnightUtc() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // A day has 86,400,000 milliseconds and the clock counts from a UTC midnight, so the remainder
    // is the time of day and fits easily in 32 bits.
    return static_cast<std::uint32_t>(ms % 86'400'000);
}

std::string Scramble(std::string_view text) {
    return ActiveScramblePad().Scramble(text, MillisecondsSinceMidnightUtc());
}

// With the same table and clock the result is the same each time, which the overload reading the
// system clock cannot promise.
std::string Scramble(std::string_view text, std::uint32_t msSinceMidnightUtc) {
    return ActiveScramblePad().Scramble(text, msSinceMidnightUtc);
}

#include "rpc/WSockc.h"

#include <vector>

#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "rpc/WireFormat.h"

namespace {

// `number` in exactly `width` decimal digits: zero-padded, or its last digits.
void AppendDigits(std::string& out, std::size_t number, int width) {
    const std::size_t start = out.size();
    out.append(static_cast<std::size_t>(width), '0');
    for (std::size_t pos = out.size(); pos > start && number > 0; number /= 10)
        out[--pos] = static_cast<char>('0' + number % 10);
}

void AppendPacked(std::string& out, std::string_view text, int width) {
    AppendDigits(out, text.size(), width);
    out.append(text);
}

// One parameter item: PackField(kind digit + value, 3).
void AppendItem(std::string& out, char kindDigit, std::string_view value) {
    AppendDigits(out, 1 + value.size(), 3);
    out += kindDigit;
    out.append(value);
}

// The field is refused rather than sent with a cut prefix that would make the
// server misread the rest of the message. The field's name is only worked out
// when it is needed, since this runs for every entry of a batch.
template <typename Name>
void CheckLength(std::size_t length, std::size_t limit, Name&& name) {
    if (length <= limit) return;
    RaiseNetError(std::string(name()) + ": " + std::to_string(length) + " characters, " +
                      std::to_string(length - limit) + " over the limit of " + std::to_string(limit),
                  kErrRequestTooLong);
}

std::string ParamName(int index) { return "Param[" + std::to_string(index) + "]"; }

}  // namespace

std::string PackField(std::string_view text, int width) {
    std::string out;
    out.reserve(static_cast<std::size_t>(width) + text.size());
    AppendPacked(out, text, width);
    return out;
}

std::string PackVersion(std::string_view version) {
    if (version.empty()) version = "0";
    std::string out;
    out.reserve(2 + version.size());
    out += wire::kVersionMark;
    out += static_cast<char>(static_cast<unsigned char>(version.size() % 256));
    out.append(version);
    return out;
}

std::string BuildHeader(std::string_view first, std::string_view second, std::string_view third,
                        std::string_view fourth) {
    std::string fields;
    for (std::string_view field : {first, second, third, fourth}) {
        fields.append(field);
        fields += ';';
    }
    return PackField(fields, 3);
}

std::string BuildCallPart(std::string_view procedureName, std::string_view parameterText, bool hasList) {
    std::string inner;
    inner.reserve(2 + procedureName.size() + 5 + parameterText.size());
    inner += hasList ? '1' : '0';
    inner.append(procedureName);
    inner += wire::kNameEnd;
    AppendPacked(inner, parameterText, 5);
    return PackField(inner, 5);
}

std::string BuildRequest(std::string_view procedureName, std::string_view version, TParams* params) {
    if (procedureName.find(wire::kNameEnd) != std::string_view::npos)
        RaiseNetError("procedure name " + std::string(procedureName), kErrCaretInName);
    CheckLength(version.size(), wire::kVersionField, [] { return "RpcVersion"; });

    std::string parameterText;
    std::string listSection;
    bool hasList = false;
    const int count = params ? params->Count() : 0;
    for (int i = 0; i < count; ++i) {
        TParamRecord& param = params->Item(i);
        switch (param.Kind()) {
        case pkUndefined:
            break;
        case pkLiteral:
        case pkReference:
            // The kind digit counts in the item's length.
            CheckLength(param.Value().size(), wire::kShortField - 1, [&] { return ParamName(i) + " value"; });
            AppendItem(parameterText, param.Kind() == pkLiteral ? '0' : '1', param.Value());
            break;
        case pkList: {
            param.SetValue(std::string(wire::kListValue));
            AppendItem(parameterText, '2', param.Value());
            TMult& mult = param.Mult();
            for (std::string sub = mult.FirstSubscript(); !sub.empty(); sub = mult.NextSubscript(sub, 1)) {
                if (mult.GetValue(sub).empty()) mult.SetValue(sub, std::string(1, wire::kEmptyListValue));
                const std::string& value = mult.GetValue(sub);
                CheckLength(sub.size(), wire::kShortField, [&] {
                    return ParamName(i) + ".Mult entry " + std::to_string(mult.IndexOfSubscript(sub)) + " subscript";
                });
                CheckLength(value.size(), wire::kShortField, [&] { return ParamName(i) + ".Mult[" + sub + "] value"; });
                AppendPacked(listSection, sub, 3);
                AppendPacked(listSection, value, 3);
            }
            listSection.append(wire::kEndOfList);
            hasList = true;
            break;
        }
        }
    }

    CheckLength(parameterText.size(), wire::kLongField, [] { return "parameter text"; });
    const std::size_t callInner = 2 + procedureName.size() + 5 + parameterText.size();
    CheckLength(callInner, wire::kLongField, [] { return "call part"; });
    const std::string header = BuildHeader(wire::kHeaderName, "", "", "");
    CheckLength(header.size() + 5 + callInner, wire::kLongField, [] { return "main part"; });

    const std::string main = PackField(header + BuildCallPart(procedureName, parameterText, hasList), 5);
    const std::string versionPiece = PackVersion(version);

    std::string request;
    request.reserve(5 + versionPiece.size() + main.size() + listSection.size());
    // The total counts everything behind its own field and keeps only its last
    // five digits: long list sections are normal and the server reads on to the end.
    const std::size_t total = versionPiece.size() + main.size() + listSection.size();
    AppendDigits(request, total, 5);
    request += versionPiece;
    request += main;
    request += listSection;
    return request;
}

// Console operations: print, read and readlist.
#include "io.h"

#include "error.h"
#include "output.h"
#include "scan.h"

namespace quill {

namespace {

// A list as the user sees it: no space inside its brackets, escapes removed.
std::string listForm(const value &val) {
    std::string text = toString(val);
    std::string out;
    std::string_view previous;
    bool firstToken = true;
    for (std::size_t start = 0;;) {
        std::size_t space = text.find(' ', start);
        std::string_view token = std::string_view(text).substr(start, space - start);
        if (!firstToken && previous != "[" && token != "]") out += ' ';
        out += escapeWord(token);
        firstToken = false;
        previous = token;
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return out;
}

} // namespace

std::string printedText(const value &val) {
    switch (val.tp()) {
    case valueType::typeWord:
        return escapeWord(wordChars(val));
    case valueType::typeList:
        return listForm(val);
    case valueType::typeNumber:
    case valueType::typeBool:
    case valueType::typeUnknown:
        break;
    }
    return toString(val);
}

value opPrint(const opContext &ctx) {
    std::string line = printedText(ctx.arg[0]);
    line += '\n';
    // buffered; written out before the input is read, at an error, on a signal that ends the
    // run and at its end
    writeOutput(line);
    return ctx.arg[0];
}

value opRead(const opContext &ctx) {
    do {
        if (!ctx.source.Scan()) raise(msg::read, {msg::unexpectedEnd});
    } while (ctx.source.Text() == "\n");
    std::string text = "\"";
    text += ctx.source.Text();
    return rawValue(std::move(text));
}

value opReadList(const opContext &ctx) {
    std::vector<std::string> elements;
    elements.reserve(8); // a line of a few words, without growing
    bool firstToken = true;
    while (ctx.source.Scan()) {
        std::string_view token = ctx.source.Text();
        if (token == "\n") {
            // the line end of the line that holds readlist is skipped, any later one ends it
            if (firstToken) {
                firstToken = false;
                continue;
            }
            break;
        }
        firstToken = false;
        // each token is the text of a quoted word: only a bracket at either end needs escaping
        if (!token.empty() && token.front() != '[' && token.back() != ']') {
            elements.emplace_back(token);
            continue;
        }
        std::string quoted = "\"";
        quoted += token;
        elements.emplace_back(parseWord(quoted).word().substr(1));
    }
    return listOfElementTexts(elements);
}

} // namespace quill

/*
 * Translates a parser error by matching phrases in its words. SyntaxReason splits them into the
 * context (what was being parsed) and the detail (what went wrong), then goes through the cases in
 * order and returns at the first match. The phrases are those of the parser, so a change in its
 * wording does not fail but leads to a more general reason.
 */
#include "tools/pack/syntax_message.h"

namespace pack {

namespace {

bool Has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The name in "cannot redefine existing string 'ExeName'".
std::string RedefinedName(std::string_view detail) {
  const std::size_t open = detail.find('\'');
  // Without an opening quote `close` is npos too, so one test covers both quotes missing.
  const std::size_t close = open == std::string_view::npos ? open : detail.find('\'', open + 1);
  if (close == std::string_view::npos) return "this key";
  return std::string(detail.substr(open + 1, close - open - 1));
}

}  // namespace

std::string SyntaxReason(std::string_view words) {
  constexpr std::string_view kLead = "Error while parsing ";
  // Words without the usual lead keep an empty context and are the detail as a whole; then only
  // the test for a redefined key and the last return can apply.
  std::string_view context, detail = words;
  if (words.substr(0, kLead.size()) == kLead) {
    // Only the first ": " after the lead splits, so a detail may hold colons of its own. "Error
    // while parsing boolean: X" gives the context "boolean" and the detail "X".
    const std::size_t colon = words.find(": ", kLead.size());
    if (colon != std::string_view::npos) {
      context = words.substr(kLead.size(), colon - kLead.size());
      detail = words.substr(colon + 2);
    }
  }
  const std::string kLineForms = "each line holds KEY = VALUE, a [[Disk]] header or a # comment";
  // Comes before the tests of the context, because the "table header" case further down would
  // otherwise explain the brackets to someone whose real mistake is a name used twice.
  if (Has(detail, "cannot redefine existing")) {
    const std::string name = RedefinedName(detail);
    if (context == "table header")
      return name + " is given as a key and as [[" + name + "]] tables; keep the [[" + name +
             "]] tables only";
    return name + " is given twice; give each key once (each [[Disk]] table has its own keys)";
  }
  // Looks for the word inside the context, so that one branch serves the different kinds of
  // strings. Within it the particular details come first and the general advice on quotes last.
  if (Has(context, "string")) {
    if (Has(detail, "control characters") || Has(detail, "end-of-file"))
      return "the text is not closed: end it on the same line with the quote it starts with "
             "(\" or ')";
    if (Has(detail, "escape sequence") || Has(detail, "hex digit") || Has(detail, "U+"))
      return "a backslash in double quotes starts an escape: write \\\\ for a backslash, or put "
             "the text in single quotes ('C:\\SOFT')";
    return "the text is not written as TOML writes texts: put it in double or single quotes";
  }
  // A detail that matches none of the three matches no later context either, and ends at the last
  // return.
  if (context == "key-value pair") {
    if (Has(detail, "expected '='"))
      return "a key is followed by = and its value, such as ExeName = \"SETUP\"; a key is one "
             "word (letters, digits, - and _)";
    if (Has(detail, "expected value"))
      return "the value after = is missing: give a text in quotes, true or false";
    if (Has(detail, "expected a comment or whitespace"))
      return "a key takes one value: put the whole text in one pair of quotes";
  }
  if (Has(context, "integer") || Has(context, "floating-point") || Has(context, "date") ||
      Has(context, "time"))
    return "the value starts like a number or a date but is none: a text goes in quotes, such "
           "as Version = \"1.0.0\"";
  if (context == "boolean") return "true and false are written in lower case, alone";
  if (context == "value")
    return "the value is not one the description takes: texts go in quotes (\"...\"), "
           "yes and no are true and false";
  if (context == "table header")
    return "a table header is [[Disk]] on a line of its own, with two brackets on each side";
  if (context == "array" || context == "inline table")
    return "the list is not closed where its line ends; the description takes texts, true "
           "or false as values, and [[Disk]] tables for the disks";
  if (context == "root table") return "this line is not one the description takes: " + kLineForms;
  return "the description is not valid TOML here: " + kLineForms;
}

}  // namespace pack

#include "query/query_parser.h"

#include <cstring>
#include <new>

#include "tessel32.h"

namespace tessel {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Token codes of the list. Operators and quotes are their own characters; rewrites add the
// result codes, each of which holds a vector.
enum TokenCode : uint32_t {
  kEnd = 0,
  kTerm = 48,  // also the result of a range, which counts as a term
  kAmpersand = '&',
  kBar = '|',
  kCaretToken = '^',
  kBang = '!',
  kW = 'w',
  kParameter = ':',
  kQuote = '"',
  kLeftParen = '(',
  kRightParen = ')',
  kDash = '-',
  kLeftAngle = '<',
  kRightAngle = '>',
  kBinaryResult = 98,    // a binary operator, a proximity or a lone term
  kPhraseResult = 112,   // a phrase or a group of alternatives inside one
  kGroupResult = 82,     // an angle group or a combination of operator results
  kImplicitResult = 114, // adjacent operands
  kFinalResult = 70,
};

// Parameter kinds: the last :w or :f letter seen decides where a bare :N goes.
constexpr uint32_t kKindF = 5;
constexpr uint32_t kKindW = 6;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint8_t HexValue(char c) {
  if (c <= '9') return static_cast<uint8_t>(c - '0');
  return static_cast<uint8_t>((c | 0x20) - 'a' + 10);
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The characters at which the tokeniser stops skipping.
bool IsTokenStart(char c) {
  if (IsHexDigit(c) || IsWildcard(c)) return true;
  switch (c) {
    case 'X': case 'x': case '&': case '|': case '!': case '^': case '(': case ')':
    case ':': case 'w': case '"': case '-': case '>': case '<':
      return true;
    default:
      return false;
  }
}

bool IsBinaryCode(uint32_t code) {
  return code == kAmpersand || code == kBar || code == kCaretToken || code == kBang;
}

// What may stand on either side of an operator whose binding strength is compared.
bool IsOperatorOrW(uint32_t code) { return IsBinaryCode(code) || code == kW; }

// Operands of proximities and binary operators.
bool IsChainOperand(uint32_t code) {
  return code == kTerm || code == kPhraseResult || code == kBinaryResult;
}

// Anything that is pushed as an operand: a term or a token holding a result.
bool IsOperandCode(uint32_t code) {
  return IsChainOperand(code) || code == kGroupResult || code == kImplicitResult;
}

bool IsImplicitOperand(uint32_t code) {
  return code == kTerm || code == kPhraseResult || code == kImplicitResult;
}

// The tokens with which the operators are allowed to meet the list's first token.
bool MayStartOperatorList(uint32_t code) {
  switch (code) {
    case kLeftParen: case kRightParen: case kTerm: case kQuote: case kLeftAngle:
    case kGroupResult: case kPhraseResult: case kBinaryResult:
      return true;
    default:
      return false;
  }
}

// Walks a term's text: calls take(byte, isWildcard) for each position and stops at the first
// character that is neither a hex pair nor a wildcard, or where take answers false. Returns
// where it stopped.
template <typename Take>
const char* WalkTerm(const char* term, Take take) {
  const char* p = term;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  for (;;) {
    if (IsWildcard(*p)) {
      if (!take(static_cast<uint8_t>(*p), true)) return p;
      ++p;
    } else if (IsHexDigit(p[0]) && IsHexDigit(p[1])) {
      if (!take(static_cast<uint8_t>(HexValue(p[0]) << 4 | HexValue(p[1])), false)) return p;
      p += 2;
    } else {
      return p;
    }
  }
}

}  // namespace

// One token of the list. The records live in one array and are chained by index.
struct QueryParserT::Token {
  void* vector = nullptr;  // owned; null while the token is unevaluated
  uint32_t textOffset = 0;
  uint32_t code = kEnd;
  OperatorParameters parameters;
  uint32_t resultFlag = 0;  // 1 on the results of binary operators, proximities, angle groups
  uint32_t marked = kNone;  // the next token pushed in the same batch (batches placed at head)
  uint32_t outer = kNone;   // the enclosing phrase or group while a phrase is reduced
  uint32_t next = kNone;
  uint32_t previous = kNone;
};

// The operands of one apply. When the evaluator's store is full, the operands so far are
// applied before the next push and their result becomes the first operand of the rest, so a
// batch always ends with one apply, with the operator's own parameters, over everything it
// was given.
struct QueryParserT::Batch {
  uint32_t pushCode;
  uint32_t applyCode;
  uint32_t resultCode;
  uint32_t resultFlag;
  // Angle groups and implicit combinations put their result at the head of the list and
  // remove the tokens they pushed; every other rewrite replaces a run of the list in place,
  // starting at first.
  bool atHead;
  OperatorParameters partialParameters;
  uint32_t first = kNone;
  uint32_t lastPushed = kNone;
  uint32_t pushed = 0;
  bool full = false;
};

QueryParserT::QueryParserT() = default;
QueryParserT::~QueryParserT() = default;

int32_t QueryParserT::Evaluate(const char* operators, const char* query, void** result) {
  *result = nullptr;
  query_ = query;
  operators_ = operators != nullptr ? operators : "";
  int32_t status = Tokenise();
  if (status == IX_OK) status = Parse();
  if (status == IX_OK) {
    *result = tokens_[first_].vector;
    tokens_[first_].vector = nullptr;
  }
  // The evaluator may still hold pushed operands after a failure; it must forget them before
  // their vectors go.
  ClearOperands();
  ReleaseAll();
  return status;
}

void QueryParserT::DecodeKey(const char* term, uint8_t* key) {
  uint32_t length = 0;
  WalkTerm(term, [&](uint8_t byte, bool) {
    key[1 + length++] = byte;
    return length < 255;
  });
  key[0] = static_cast<uint8_t>(length);
}

const char* QueryParserT::ScanTerm(const char* term, uint8_t* prefix, bool* wildcard) {
  uint32_t length = 0;
  *wildcard = false;
  const char* end = WalkTerm(term, [&](uint8_t byte, bool isWildcard) {
    *wildcard = *wildcard || isWildcard;
    if (!*wildcard && length < 255) prefix[1 + length++] = byte;
    return true;
  });
  prefix[0] = static_cast<uint8_t>(length);
  return end;
}

int QueryParserT::DecodePattern(const char* term, uint8_t* pattern) {
  uint32_t length = 0;
  bool fits = true;
  WalkTerm(term, [&](uint8_t byte, bool isWildcard) {
    const bool quoted = !isWildcard && (IsWildcard(static_cast<char>(byte)) || byte == '\\');
    if (length + (quoted ? 2 : 1) > 255) return fits = false;
    if (quoted) pattern[1 + length++] = '\\';
    pattern[1 + length++] = byte;
    return true;
  });
  pattern[0] = static_cast<uint8_t>(length);
  return fits ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Tokenising

int32_t QueryParserT::Tokenise() {
  // Offsets and indexes are 32-bit; no sensible query comes near that.
  if (std::strlen(query_) >= kNone) return IX_ERR_QUERY;
  uint32_t count = 0;
  int32_t status = ScanTokens(nullptr, &count);
  if (status != IX_OK) return status;
  if (count == 0) return IX_ERR_QUERY;
  tokens_.reset(new (std::nothrow) Token[count]);
  if (!tokens_) return IX_ERR_MEMORY;
  tokenCount_ = count;
  return ScanTokens(tokens_.get(), &count);
}

// Counts the tokens (records null) or stores them into records and chains them; both passes
// read the text the same way, so the second never finds more tokens than the first counted.
int32_t QueryParserT::ScanTokens(Token* records, uint32_t* count) {
  scanPosition_ = 0;
  parameterKind_ = kKindF;
  uint32_t n = 0;
  for (;;) {
    Token token;
    const int32_t status = NextToken(&token);
    if (status != IX_OK) return status;
    if (token.code == kEnd) break;
    if (records != nullptr) {
      token.previous = n == 0 ? kNone : n - 1;
      if (n > 0) records[n - 1].next = n;
      records[n] = token;
    }
    ++n;
  }
  *count = n;
  if (records != nullptr) {
    first_ = 0;
    last_ = n - 1;
    liveTokens_ = n;
  }
  return IX_OK;
}

int32_t QueryParserT::NextToken(Token* token) {
  SkipToTokenStart();
  token->textOffset = scanPosition_;
  const char c = query_[scanPosition_];
  switch (c) {
    case '\0':
      token->code = kEnd;
      return IX_OK;
    case '&': case '!': case '"': case '(': case ')': case '-': case '<': case '>': case '^':
    case '|': case 'w':
      token->code = static_cast<uint8_t>(c);
      ++scanPosition_;
      return IX_OK;
    case '0':
      token->code = kTerm;
      return ReadTerm();
    case ':': {
      token->code = kParameter;
      const int32_t status = ReadParameter();
      if (status != IX_OK) return status;
      token->parameters.fValue = parameterValue_;
      if (parameterKind_ == kKindW) token->parameters.window = parameterValue_;
      return IX_OK;
    }
    default:
      return IX_ERR_HEX_TERM;
  }
}

void QueryParserT::SkipToTokenStart() {
  while (query_[scanPosition_] != '\0' && !IsTokenStart(query_[scanPosition_])) ++scanPosition_;
}

// At the 0 of a term: 0x, then hex pairs and wildcards up to the first other character.
int32_t QueryParserT::ReadTerm() {
  const char* p = query_ + scanPosition_;
  if (p[1] != 'x' && p[1] != 'X') return IX_ERR_HEX_TERM;
  p += 2;
  for (;;) {
    if (IsWildcard(*p)) {
      ++p;
    } else if (IsHexDigit(*p)) {
      if (!IsHexDigit(p[1])) return IX_ERR_HEX_TERM;
      p += 2;
    } else {
      break;
    }
  }
  scanPosition_ = static_cast<uint32_t>(p - query_);
  return IX_OK;
}

// At a colon: blanks, an optional w (window), an optional f, then the number. A number too
// large for 32 bits stands as the largest one.
int32_t QueryParserT::ReadParameter() {
  ++scanPosition_;
  for (char c = query_[scanPosition_]; c == ' ' || c == '\t' || c == '\n' || c == '\r';
       c = query_[scanPosition_]) {
    ++scanPosition_;
  }
  if (query_[scanPosition_] == 'w' || query_[scanPosition_] == 'W') {
    parameterKind_ = kKindW;
    ++scanPosition_;
  }
  if (query_[scanPosition_] == 'f' || query_[scanPosition_] == 'F') {
    parameterKind_ = kKindF;
    ++scanPosition_;
  }
  SkipToTokenStart();
  if (!IsDecimalDigit(query_[scanPosition_])) return IX_ERR_BAD_PARAMETER;
  uint64_t value = 0;
  for (; IsDecimalDigit(query_[scanPosition_]); ++scanPosition_) {
    value = value * 10 + static_cast<uint64_t>(query_[scanPosition_] - '0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  parameterValue_ = static_cast<uint32_t>(value);
  return IX_OK;
}

// ---------------------------------------------------------------------------------------------
// The evaluation

int32_t QueryParserT::Parse() {
  int32_t status = AttachParameters();
  if (status != IX_OK) return status;
  // A lone parenthesis, dash, quote, angle bracket or operator can never yield a vector.
  if (liveTokens_ == 1 && tokens_[first_].code != kTerm) return IX_ERR_QUERY;
  while (liveTokens_ > 0 && Summarise().needsRewriting) {
    const uint64_t before = changes_;
    bool reduced = false;
    status = RewritePass(&reduced);
    if (status != IX_OK) return status;
    if (reduced) break;
    if (changes_ == before) return IX_ERR_QUERY;
  }
  if (liveTokens_ == 0) return IX_ERR_QUERY;
  status = FinishLoneTerm();
  if (status == IX_OK) status = CombineImplicitly();
  if (status == IX_OK) RemoveEnclosingParentheses();
  if (status == IX_OK) status = FinishFinalCombination();
  if (status != IX_OK) return status;
  return tokens_[first_].vector != nullptr ? IX_OK : IX_ERR_QUERY;
}

// A parameter qualifies the token before it; a parameter that opens the query qualifies
// nothing.
int32_t QueryParserT::AttachParameters() {
  if (tokens_[first_].code == kParameter) return IX_ERR_BAD_PARAMETER;
  for (uint32_t t = first_; t != kNone;) {
    const uint32_t next = tokens_[t].next;
    if (tokens_[t].code == kParameter) {
      PassParameters(t, tokens_[t].previous);
      Remove(t);
    }
    t = next;
  }
  return IX_OK;
}

// The tests of the rewriting loops. Operators, quotes, w tokens and dashes count only before the
// last token: one that ends the query has nothing to its right to act on. A dash counts too,
// or a query that is nothing but a range would never be reduced.
QueryParserT::Summary QueryParserT::Summarise() const {
  Summary summary;
  uint32_t binaryResults = 0;
  uint32_t flagged = 0;
  for (uint32_t t = first_; t != kNone; t = tokens_[t].next) {
    const Token& token = tokens_[t];
    const bool beforeLast = token.next != kNone;
    if (beforeLast && IsBinaryCode(token.code)) summary.hasOperator = true;
    if (beforeLast && token.code == kQuote) summary.hasQuote = true;
    if (beforeLast && token.code == kW) summary.hasW = true;
    if (beforeLast && token.code == kDash) summary.hasRange = true;
    if (token.code == kLeftAngle || token.code == kRightAngle) summary.hasAngle = true;
    if (token.code == kBinaryResult) ++binaryResults;
    if (token.resultFlag != 0) ++flagged;
  }
  summary.needsCombining = summary.hasAngle || binaryResults >= 2 || flagged >= 2;
  summary.needsRewriting = summary.hasOperator || summary.hasQuote || summary.hasW ||
                           summary.hasRange || summary.needsCombining;
  return summary;
}

// One pass of the rewriting loop; reduced is set when a single evaluated token is left.
int32_t QueryParserT::RewritePass(bool* reduced) {
  int32_t status = ReduceProximities();
  if (status == IX_OK) status = EvaluateWildcardTerms();
  if (status != IX_OK) return status;
  RemoveRedundantParentheses();
  if (liveTokens_ == 1 && tokens_[first_].vector != nullptr) {
    *reduced = true;
    return IX_OK;
  }
  status = ReduceRanges();
  if (status != IX_OK) return status;
  RemoveRedundantParentheses();
  status = RewriteQuotes();
  if (status != IX_OK) return status;
  RemoveRedundantParentheses();
  status = RewriteOperators();
  if (status != IX_OK) return status;
  return RewriteAngleGroups();
}

// Quotes pair up in order of appearance: each opening quote with the next quote at its level.
int32_t QueryParserT::RewriteQuotes() {
  while (Summarise().hasQuote) {
    const uint64_t before = changes_;
    for (uint32_t t = first_; t != kNone && tokens_[t].next != kNone;) {
      if (tokens_[t].code != kQuote) {
        t = tokens_[t].next;
        continue;
      }
      uint32_t close = kNone;
      const int32_t status = ReducePhrase(t, &close);
      if (status != IX_OK) return status;
      t = tokens_[close].next;
    }
    RemoveQuotePairs();
    if (changes_ == before) return IX_ERR_QUERY;
  }
  return IX_OK;
}

int32_t QueryParserT::RewriteOperators() {
  while (Summarise().hasOperator) {
    const uint64_t before = changes_;
    int32_t status = ReduceRanges();
    if (status != IX_OK) return status;
    RemoveRedundantParentheses();
    for (const char* op = operators_; *op != '\0' && Summarise().hasOperator; ++op) {
      const uint32_t code = static_cast<uint8_t>(*op);
      if (!IsBinaryCode(code)) continue;
      status = ReduceOperator(code);
      if (status != IX_OK) return status;
      RemoveRedundantParentheses();
    }
    // An operator the rewrites cannot reach (two in a row, one beside a parenthesis that is
    // never closed, one missing from the operator string) would keep this loop going forever.
    if (changes_ == before) return IX_ERR_QUERY;
  }
  return IX_OK;
}

int32_t QueryParserT::RewriteAngleGroups() {
  while (liveTokens_ > 0 && Summarise().needsCombining) {
    const uint64_t before = changes_;
    const int32_t status = ReduceAngleGroup();
    if (status != IX_OK) return status;
    if (changes_ == before) return IX_ERR_QUERY;
  }
  return IX_OK;
}

// Wildcard terms are expanded wherever they stand and redundant parentheses go before a
// single plain term is looked up on its own.
int32_t QueryParserT::FinishLoneTerm() {
  const int32_t status = EvaluateWildcardTerms();
  if (status != IX_OK) return status;
  RemoveRedundantParentheses();
  if (liveTokens_ != 1 || tokens_[first_].code != kTerm || tokens_[first_].vector != nullptr) {
    return IX_OK;
  }
  Batch batch{kSingleTerm, kSingleTerm, kBinaryResult, 0, false, {}};
  batch.first = first_;
  uint32_t result = kNone;
  const int32_t pushed = Push(&batch, first_);
  return pushed != IX_OK ? pushed : Finish(&batch, {}, first_, &result);
}

// Parentheses that only enclosed the adjacent operands, as in (a b), are gone once those are
// combined: when a single operand is left among balanced parentheses, they go too.
void QueryParserT::RemoveEnclosingParentheses() {
  uint32_t operands = 0;
  int32_t depth = 0;
  for (uint32_t t = first_; t != kNone; t = tokens_[t].next) {
    const uint32_t code = tokens_[t].code;
    if (code == kLeftParen) {
      ++depth;
    } else if (code == kRightParen) {
      if (--depth < 0) return;
    } else if (IsOperandCode(code)) {
      ++operands;
    } else {
      return;
    }
  }
  if (operands != 1 || depth != 0) return;
  for (uint32_t t = first_; t != kNone;) {
    const uint32_t next = tokens_[t].next;
    if (tokens_[t].code == kLeftParen || tokens_[t].code == kRightParen) Remove(t);
    t = next;
  }
}

// By now one token holds the operator results and angle groups and one the other operands;
// the first and last tokens are combined. A stray parenthesis, quote or operator among them
// stands for no vector, and would silently empty the result, so it fails the query.
int32_t QueryParserT::FinishFinalCombination() {
  if (liveTokens_ < 2) return IX_OK;
  if (!IsOperandCode(tokens_[first_].code) || !IsOperandCode(tokens_[last_].code)) {
    return IX_ERR_QUERY;
  }
  Batch batch{kAnd, kAnd, kFinalResult, 0, true, {}};
  const uint32_t tail = last_;
  int32_t status = Push(&batch, first_);
  if (status == IX_OK) status = Push(&batch, tail);
  uint32_t result = kNone;
  return status != IX_OK ? status : Finish(&batch, {}, kNone, &result);
}

// ---------------------------------------------------------------------------------------------
// The rewrites

int32_t QueryParserT::ReduceProximities() {
  for (uint32_t t = first_; t != kNone;) {
    const Token& w = tokens_[t];
    const uint32_t a = w.previous;
    const uint32_t b = w.next;
    if (w.code != kW || a == kNone || b == kNone || !IsChainOperand(tokens_[a].code) ||
        !IsChainOperand(tokens_[b].code) || !MayTake(kProximity, a) || !MayTake(kProximity, b)) {
      t = w.next;
      continue;
    }
    const OperatorParameters parameters = w.parameters;
    Batch batch{kProximity, kProximity, kBinaryResult, 1, false, parameters};
    batch.first = a;
    uint32_t result = kNone;
    int32_t status = Push(&batch, a);
    if (status == IX_OK) status = Push(&batch, b);
    if (status == IX_OK) status = Finish(&batch, parameters, b, &result);
    if (status != IX_OK) return status;
    // Nothing before the new token's neighbour can have changed.
    t = tokens_[result].previous != kNone ? tokens_[result].previous : result;
  }
  return IX_OK;
}

int32_t QueryParserT::EvaluateWildcardTerms() {
  for (uint32_t t = first_; t != kNone; t = tokens_[t].next) {
    Token& token = tokens_[t];
    if (token.code != kTerm || token.vector != nullptr || !IsWildcardTerm(token)) continue;
    int32_t status = IX_OK;
    void* vector = EvaluateWildcardTerm(query_ + token.textOffset, &status);
    if (status < 0) {
      if (vector != nullptr) ReleaseVector(vector);
      return status;
    }
    if (vector == nullptr) return IX_ERR_QUERY;
    token.vector = vector;
    ++changes_;
  }
  return IX_OK;
}

void QueryParserT::RemoveRedundantParentheses() {
  for (uint32_t t = first_; t != kNone; t = tokens_[t].next) RemoveParenthesesAround(t);
}

// ( X ) becomes X, as often as X is enclosed; the parameters of the right parenthesis go to X.
void QueryParserT::RemoveParenthesesAround(uint32_t token) {
  for (;;) {
    const uint32_t left = tokens_[token].previous;
    const uint32_t right = tokens_[token].next;
    if (left == kNone || right == kNone || tokens_[left].code != kLeftParen ||
        tokens_[right].code != kRightParen) {
      return;
    }
    PassParameters(right, token);
    Remove(left);
    Remove(right);
  }
}

int32_t QueryParserT::ReduceRanges() {
  for (uint32_t t = first_; t != kNone;) {
    const Token& dash = tokens_[t];
    if (dash.code != kDash || dash.next == kNone) {
      t = dash.next;
      continue;
    }
    const uint32_t a = dash.previous;
    const uint32_t b = dash.next;
    if (a == kNone || tokens_[a].code != kTerm || tokens_[b].code != kTerm) return IX_ERR_RANGE;
    const OperatorParameters parameters = dash.parameters;
    const uint32_t window = tokens_[b].parameters.window;
    Batch batch{kRange, kRange, kTerm, 0, false, parameters};
    batch.first = a;
    uint32_t result = kNone;
    int32_t status = Push(&batch, a);
    if (status == IX_OK) status = Push(&batch, b);
    if (status == IX_OK) status = Finish(&batch, parameters, b, &result);
    if (status != IX_OK) return status;
    tokens_[result].parameters.window = window;
    t = result;
  }
  return IX_OK;
}

// Reduces the phrase that the quote open starts, with every group of alternatives and every
// phrase nested in it, innermost first; close receives the quote that ends it. The open
// phrases and groups are chained through their opening tokens' outer field instead of a
// stack, so nesting costs no memory and no recursion. Elements are only checked on the way;
// each phrase or group pushes them when its end is reached.
int32_t QueryParserT::ReducePhrase(uint32_t open, uint32_t* close) {
  uint32_t frame = open;
  tokens_[open].outer = kNone;
  uint32_t t = tokens_[open].next;
  for (;;) {
    const bool inPhrase = tokens_[frame].code == kQuote;
    if (t == kNone) return inPhrase ? IX_ERR_RIGHT_QUOTE : IX_ERR_EXTRA_LEFT_PAREN;
    Token& token = tokens_[t];
    const bool last = token.next == kNone;
    if (inPhrase && token.code == kQuote) {
      const int32_t status = ClosePhrase(frame, t);
      if (status != IX_OK) return status;
      frame = tokens_[frame].outer;
      if (frame == kNone) {
        *close = t;
        return IX_OK;
      }
      t = tokens_[t].next;
    } else if (inPhrase) {
      // A phrase that reaches the end of the query has no closing quote; one whose first
      // element already ends it is a quote before a single final token.
      if (last) return token.previous == frame ? IX_ERR_OPERATOR_IN_QUOTE : IX_ERR_RIGHT_QUOTE;
      if (token.code == kRightParen) return IX_ERR_EXTRA_RIGHT_PAREN;
      if (token.code == kLeftParen) {
        token.outer = frame;
        frame = t;
      } else if (!IsOperandCode(token.code)) {
        return IX_ERR_OPERATOR_IN_QUOTE;
      }
      t = token.next;
    } else if (token.code == kRightParen) {
      const uint32_t outer = tokens_[frame].outer;
      const int32_t status = CloseGroup(frame, t, &t);
      if (status != IX_OK) return status;
      frame = outer;
      // The query's final parenthesis closed an inner group while an outer one is still open.
      if (last && tokens_[frame].code == kLeftParen) return IX_ERR_QUOTES;
    } else {
      if (last) return IX_ERR_EXTRA_LEFT_PAREN;
      if (token.code == kQuote || token.code == kLeftParen) {
        token.outer = frame;
        frame = t;
      } else if (token.code != kBar && !IsOperandCode(token.code)) {
        return IX_ERR_OPERATOR_IN_QUOTE;
      }
      t = token.next;
    }
  }
}

// The elements between the quotes become one token of code 112; the quotes stay until their
// pairs are removed.
int32_t QueryParserT::ClosePhrase(uint32_t open, uint32_t close) {
  const uint32_t first = tokens_[open].next;
  if (first == close) return IX_ERR_QUERY;
  Batch batch{kPhrase, kPhrase, kPhraseResult, 0, false, {}};
  batch.first = first;
  for (uint32_t t = first; t != close; t = tokens_[t].next) {
    const int32_t status = Push(&batch, t);
    if (status != IX_OK) return status;
  }
  uint32_t result = kNone;
  const int32_t status =
      Finish(&batch, tokens_[close].parameters, tokens_[close].previous, &result);
  if (status != IX_OK) return status;
  tokens_[result].parameters.window = tokens_[close].parameters.window;
  return IX_OK;
}

// A group of alternatives, parentheses and all, becomes one token of code 112 (after receives
// it); a group around a single token leaves that token, and an empty group is dropped (after
// receives the token that followed it).
int32_t QueryParserT::CloseGroup(uint32_t open, uint32_t close, uint32_t* after) {
  const uint32_t inner = tokens_[open].next;
  if (inner != close && tokens_[inner].next == close && IsOperandCode(tokens_[inner].code)) {
    PassParameters(close, inner);
    Remove(open);
    Remove(close);
    *after = inner;
    return IX_OK;
  }
  Batch batch{kOr, kOr, kPhraseResult, 0, false, {}};
  batch.first = open;
  for (uint32_t t = inner; t != close; t = tokens_[t].next) {
    if (!IsOperandCode(tokens_[t].code)) continue;
    const int32_t status = Push(&batch, t);
    if (status != IX_OK) return status;
  }
  if (batch.pushed == 0) {
    *after = tokens_[close].next;
    RemoveRange(open, close);
    return IX_OK;
  }
  return Finish(&batch, {}, close, after);
}

void QueryParserT::RemoveQuotePairs() {
  for (uint32_t t = first_; t != kNone; t = tokens_[t].next) {
    if (tokens_[t].code != kQuote) continue;
    const uint32_t x = tokens_[t].next;
    if (x == kNone || tokens_[x].code == kQuote) continue;
    const uint32_t close = tokens_[x].next;
    if (close == kNone || tokens_[close].code != kQuote) continue;
    PassParameters(close, x);
    Remove(t);
    Remove(close);
    t = x;
  }
}

// Every chain of operator code whose operands the operator may take becomes one token.
int32_t QueryParserT::ReduceOperator(uint32_t code) {
  if (!MayStartOperatorList(tokens_[first_].code)) return IX_ERR_QUERY;
  for (uint32_t t = first_; t != kNone;) {
    const Token& op = tokens_[t];
    const uint32_t a = op.previous;
    const uint32_t b = op.next;
    if (op.code != code || a == kNone || b == kNone || !IsChainOperand(tokens_[a].code) ||
        !IsChainOperand(tokens_[b].code) || !MayTake(code, a) || !MayTake(code, b)) {
      t = op.next;
      continue;
    }
    uint32_t result = kNone;
    const int32_t status = ReduceChain(code, a, &result);
    if (status != IX_OK) return status;
    RemoveParenthesesAround(result);
    // Nothing before the new token's neighbour can have changed.
    t = tokens_[result].previous != kNone ? tokens_[result].previous : result;
  }
  return IX_OK;
}

// Pushes first and every further operand of the chain first op B op C ...; the chain ends at
// an operand the operator may not take.
int32_t QueryParserT::ReduceChain(uint32_t code, uint32_t first, uint32_t* result) {
  Batch batch{code, code, kBinaryResult, 1, false, {}};
  batch.first = first;
  uint32_t operand = first;
  int32_t status = Push(&batch, operand);
  while (status == IX_OK) {
    const uint32_t op = tokens_[operand].next;
    if (op == kNone || tokens_[op].code != code) break;
    const uint32_t next = tokens_[op].next;
    if (next == kNone || !IsChainOperand(tokens_[next].code) || !MayTake(code, next)) break;
    status = Push(&batch, next);
    operand = next;
  }
  return status != IX_OK ? status : Finish(&batch, {}, operand, result);
}

// One walk from the head: every operator result (code 98 or 82) and every operand inside an
// angle group is pushed, up to the end of the first group or of the list; their combination
// goes to the head. Groups may nest.
int32_t QueryParserT::ReduceAngleGroup() {
  Batch batch{kAngleGroup, kAnd, kGroupResult, 1, true, {}};
  uint32_t depth = 0;
  for (uint32_t t = first_; t != kNone;) {
    const uint32_t next = tokens_[t].next;
    const uint32_t code = tokens_[t].code;
    if (code == kLeftAngle) {
      ++depth;
      Remove(t);
    } else if (code == kRightAngle) {
      if (depth == 0) return IX_ERR_LEFT_ANGLE;
      Remove(t);
      if (--depth == 0) break;
    } else if (code == kBinaryResult || code == kGroupResult ||
               (depth > 0 && IsOperandCode(code))) {
      const int32_t status = Push(&batch, t);
      if (status != IX_OK) return status;
    }
    if (next == kNone && depth > 0) return IX_ERR_RIGHT_ANGLE;
    t = next;
  }
  if (batch.pushed == 0) return IX_OK;
  uint32_t result = kNone;
  return Finish(&batch, {}, kNone, &result);
}

// Every term, phrase and earlier implicit result, adjacent or not, is combined into one token
// at the head.
int32_t QueryParserT::CombineImplicitly() {
  uint32_t operands = 0;
  for (uint32_t t = first_; t != kNone; t = tokens_[t].next) {
    if (IsImplicitOperand(tokens_[t].code)) ++operands;
  }
  if (operands < 2) return IX_OK;
  Batch batch{kImplicit, kImplicit, kImplicitResult, 0, true, {}};
  for (uint32_t t = first_; t != kNone;) {
    const uint32_t next = tokens_[t].next;
    if (IsImplicitOperand(tokens_[t].code)) {
      const int32_t status = Push(&batch, t);
      if (status != IX_OK) return status;
    }
    t = next;
  }
  uint32_t result = kNone;
  return Finish(&batch, {}, kNone, &result);
}

// ---------------------------------------------------------------------------------------------
// Operand batches

// Pushes token. A store that the previous push filled is applied first, and the partial
// result, which takes the place of the tokens pushed so far, is pushed ahead of token.
int32_t QueryParserT::Push(Batch* batch, uint32_t token) {
  if (batch->full) {
    void* partial = nullptr;
    const int32_t status = Apply(batch, batch->partialParameters, &partial);
    if (status != IX_OK) return status;
    const uint32_t replaced = TakeOver(batch, batch->lastPushed, partial);
    if (batch->atHead) batch->first = kNone;
    batch->pushed = 0;
    batch->full = false;
    const int32_t pushed = PushOne(batch, replaced);
    if (pushed != IX_OK) return pushed;
  }
  return PushOne(batch, token);
}

int32_t QueryParserT::PushOne(Batch* batch, uint32_t token) {
  const Token& pushed = tokens_[token];
  int32_t status = IX_OK;
  PushOperand(pushed.vector, pushed.vector != nullptr ? nullptr : query_ + pushed.textOffset,
              batch->pushCode, &status);
  if (status < 0) return status;
  if (batch->atHead) {
    if (batch->first == kNone) {
      batch->first = token;
    } else {
      tokens_[batch->lastPushed].marked = token;
    }
  }
  batch->lastPushed = token;
  ++batch->pushed;
  // A store that calls itself full with a single operand could never be emptied by applying.
  batch->full = status == IX_FULL && batch->pushed >= 2;
  return IX_OK;
}

int32_t QueryParserT::Apply(Batch* batch, const OperatorParameters& parameters, void** vector) {
  int32_t status = IX_OK;
  void* result = ApplyOperator(batch->applyCode, parameters, &status);
  ClearOperands();
  if (status < 0) {
    if (result != nullptr) ReleaseVector(result);
    return status;
  }
  if (result == nullptr) return IX_ERR_QUERY;
  *vector = result;
  return IX_OK;
}

// The last apply of a batch; last ends the run of the list that the result replaces (unused
// for batches placed at the head).
int32_t QueryParserT::Finish(Batch* batch, const OperatorParameters& parameters, uint32_t last,
                             uint32_t* result) {
  void* vector = nullptr;
  const int32_t status = Apply(batch, parameters, &vector);
  if (status != IX_OK) return status;
  *result = TakeOver(batch, last, vector);
  return IX_OK;
}

// Replaces the batch's tokens by one token holding vector: the run first..last in place, or
// the pushed tokens by one at the head. The replaced tokens' vectors are released; the result
// reuses the first one's record, so rewrites never need a new record.
uint32_t QueryParserT::TakeOver(Batch* batch, uint32_t last, void* vector) {
  const uint32_t keep = batch->first;
  if (batch->atHead) {
    for (uint32_t t = tokens_[keep].marked; t != kNone;) {
      const uint32_t next = tokens_[t].marked;
      Remove(t);
      t = next;
    }
    MoveToHead(keep);
  } else if (last != keep) {
    RemoveRange(tokens_[keep].next, last);
  }
  Token& result = tokens_[keep];
  if (result.vector != nullptr) ReleaseVector(result.vector);
  result.vector = vector;
  result.code = batch->resultCode;
  result.resultFlag = batch->resultFlag;
  result.parameters = {};
  result.marked = kNone;
  ++changes_;
  return keep;
}

// ---------------------------------------------------------------------------------------------
// The token list

bool QueryParserT::IsWildcardTerm(const Token& token) const {
  bool wildcard = false;
  WalkTerm(query_ + token.textOffset, [&](uint8_t, bool isWildcard) {
    wildcard = isWildcard;
    return !isWildcard;
  });
  return wildcard;
}

// May operator code take operand? Yes unless operators stand on both sides of it and one of
// them binds more tightly: its rank in the operator string is lower (operators missing from
// the string rank after all that are in it).
bool QueryParserT::MayTake(uint32_t code, uint32_t operand) const {
  const Token& x = tokens_[operand];
  if (x.previous == kNone || x.next == kNone) return true;
  const uint32_t left = tokens_[x.previous].code;
  const uint32_t right = tokens_[x.next].code;
  if (!IsOperatorOrW(left) || !IsOperatorOrW(right)) return true;
  const uint32_t rank = Rank(code);
  return rank <= Rank(left) && rank <= Rank(right);
}

uint32_t QueryParserT::Rank(uint32_t code) const {
  const char* found = std::strchr(operators_, static_cast<int>(code));
  return static_cast<uint32_t>(found != nullptr ? found - operators_ : std::strlen(operators_));
}

void QueryParserT::PassParameters(uint32_t from, uint32_t to) {
  const OperatorParameters& given = tokens_[from].parameters;
  OperatorParameters& taken = tokens_[to].parameters;
  if (given.fValue != 0) taken.fValue = given.fValue;
  if (given.window != 0) taken.window = given.window;
}

void QueryParserT::Unlink(uint32_t token) {
  Token& t = tokens_[token];
  if (t.previous != kNone) {
    tokens_[t.previous].next = t.next;
  } else {
    first_ = t.next;
  }
  if (t.next != kNone) {
    tokens_[t.next].previous = t.previous;
  } else {
    last_ = t.previous;
  }
  t.next = kNone;
  t.previous = kNone;
}

void QueryParserT::Remove(uint32_t token) {
  Unlink(token);
  --liveTokens_;
  ++changes_;
  Token& t = tokens_[token];
  if (t.vector != nullptr) ReleaseVector(t.vector);
  t.vector = nullptr;
}

void QueryParserT::RemoveRange(uint32_t first, uint32_t last) {
  for (uint32_t t = first;;) {
    const uint32_t next = tokens_[t].next;
    Remove(t);
    if (t == last) return;
    t = next;
  }
}

void QueryParserT::MoveToHead(uint32_t token) {
  if (token == first_) return;
  Unlink(token);
  Token& t = tokens_[token];
  t.next = first_;
  tokens_[first_].previous = token;
  first_ = token;
}

void QueryParserT::ReleaseAll() {
  for (uint32_t i = 0; i < tokenCount_; ++i) {
    if (tokens_[i].vector != nullptr) ReleaseVector(tokens_[i].vector);
  }
  tokens_.reset();
  tokenCount_ = 0;
  liveTokens_ = 0;
}

}  // namespace tessel

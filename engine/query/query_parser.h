// QueryParserT: tokenises a query of the engine's query language and evaluates it by repeated
// rewriting of its token list. Each rewrite pushes operands to the evaluator, asks it to apply
// an operator, and replaces the consumed tokens by one token that holds the resulting vector;
// there is no syntax tree. The evaluator is the five virtual operations below, which the
// segment reader implements; vectors are opaque handles to the parser. The parser owns its
// token array for the length of one Evaluate call and every vector its tokens hold; the
// caller's query and operator strings are only read. Not thread-safe.
//
// The query language: terms 0x followed by two-digit hex bytes and the wildcards * and ?;
// binary operators & | ^ !, whose binding order the operator string gives (its first character
// binds tightest); the proximity operator w; parameters :N, :wN and :fN after the token they
// qualify; quotes around a phrase, inside which a parenthesised group lists alternatives;
// ranges X - Y; angle-bracket groups < ... > whose elements must all hold; parentheses; and
// adjacent operands, which must all hold. Every other character is skipped.
#pragma once

#include <cstdint>
#include <memory>

namespace tessel {

class QueryParserT {
 public:
  // The operator codes the evaluator receives with PushOperand and ApplyOperator. An apply
  // gets the code its operands were pushed with, except for angle groups (pushed with
  // kAngleGroup, applied as kAnd).
  enum OperatorCode : uint32_t {
    kAnd = 38,         // & over the whole chain; also angle groups and the final combination
    kOr = 124,         // | over the whole chain; also the alternatives of a group in a phrase
    kCaret = 94,       // ^ over the whole chain
    kNot = 33,         // ! over the whole chain
    kProximity = 119,  // w: two operands
    kPhrase = 34,      // the elements of a phrase, in order
    kRange = 45,       // the two ends of X - Y
    kImplicit = 114,   // adjacent operands
    kAngleGroup = 82,  // push code of angle-group elements and operator results; applied as kAnd
    kSingleTerm = 67,  // a query that is one plain term
  };

  // The two words handed with every apply. fValue is the operator's numeric parameter (:N or
  // :fN, and :wN too); window is given by :wN only. Both 0 when the query gives none.
  struct OperatorParameters {
    uint32_t fValue = 0;
    uint32_t window = 0;
  };

  QueryParserT();
  virtual ~QueryParserT();
  QueryParserT(const QueryParserT&) = delete;
  QueryParserT& operator=(const QueryParserT&) = delete;

  // Evaluates query with the binary operators bound in the order of operators (a null string
  // counts as empty; operators it lacks are never reduced and make such queries fail). Returns
  // 0 with the vector of the whole expression in *result, which then belongs to the caller;
  // otherwise a negative status with *result null, the tokeniser's (-20, -31), the rewrites'
  // (-21, -22, -24 to -30), -1 when the token array cannot be obtained, or the evaluator's own.
  // Every other vector the evaluation produced has been released and the evaluator's operand
  // store cleared when it returns; nothing carries over to the next call. A query of n
  // characters makes at most n tokens; nothing here recurses, and every loop of rewrites
  // either shrinks the token list or fails with -21.
  // REQUIRES: query is zero-terminated; result is not null.
  int32_t Evaluate(const char* operators, const char* query, void** result);

  // Decodes the term whose text starts at term (after an optional 0x or 0X: hex byte pairs,
  // ending at the first character that is neither a hex digit nor a wildcard) into key: a
  // length byte and the bytes. Wildcards are copied as they are; the term's first 255 bytes
  // are kept, as no key is longer. Text that is no term (a stray parenthesis handed to the
  // final combination) decodes to the empty key. REQUIRES: key holds 256 bytes.
  static void DecodeKey(const char* term, uint8_t* key);
  // Decodes a wildcard term into a pattern for WildcardPatternT: a length byte and the
  // pattern, in which * and ? of the term text are wildcards while a decoded byte that is *, ?
  // or a backslash is preceded by a backslash, so that the hex byte 2A matches a literal star.
  // Returns 1, or 0 when the pattern would exceed the 255 bytes a compiled pattern holds; what
  // such a term matches is then the evaluator's choice (nothing is the simple answer).
  // REQUIRES: pattern holds 256 bytes.
  static int DecodePattern(const char* term, uint8_t* pattern);
  // Scans the term whose text starts at term, as DecodeKey does: its bytes before its first
  // wildcard (the first 255 of them) into prefix, as a length byte and the bytes, and whether
  // it holds a wildcard into *wildcard. Returns where the term's text ends. REQUIRES: prefix
  // holds 256 bytes.
  static const char* ScanTerm(const char* term, uint8_t* prefix, bool* wildcard);

 protected:
  // The evaluator. Each operation gets a status word that the parser has set to 0; a negative
  // status stops the evaluation at once with that status.
  //
  // Slot 0. Applies code to the operands pushed since the previous apply (at least one, in
  // push order) and returns a new vector, never one of the operands, which the parser then
  // owns. The evaluator must neither release the operands nor keep them; ClearOperands
  // follows every apply. A null result with status 0 (an operator without an operation, as ^
  // and the range may be) makes the evaluation fail with -21.
  virtual void* ApplyOperator(uint32_t code, const OperatorParameters& parameters,
                              int32_t* status) = 0;
  // Slot 1. Returns a new vector with the union of every key that matches the wildcard term at
  // term (text inside the query, see DecodePattern); the parser owns it. Null with status 0
  // fails the evaluation with -21.
  virtual void* EvaluateWildcardTerm(const char* term, int32_t* status) = 0;
  // Slot 2. Stores the next operand for the coming apply: a vector the parser still owns (term
  // null), or the text of a plain term inside the query, not zero-terminated at its end
  // (vector null), for the evaluator to look up itself (see DecodeKey; the final combination
  // may hand over a stray parenthesis, quote or operator this way, which decodes to the
  // empty key). code is the operator the operand is pushed for. Status 4 says the store is
  // full, the operand being stored all the same: before it pushes anything more, the parser
  // applies what is stored and pushes that result as the first operand of the rest. A 4 with
  // fewer than two operands stored is taken as 0, since applying could not make room.
  virtual void PushOperand(void* vector, const char* term, uint32_t code, int32_t* status) = 0;
  // Slot 3. Forgets the stored operands; the vectors are not touched.
  virtual void ClearOperands() = 0;
  // Slot 4. Destroys a vector the parser owns: an operand's once the token that held it is
  // replaced by the result of its apply (after ClearOperands), a result the parser cannot use
  // (one that came with a negative status), and every vector still held when an evaluation
  // ends, except the result handed to the caller. Never called with null, never twice for a
  // vector, never for a vector that is still a stored operand.
  virtual void ReleaseVector(void* vector) = 0;

 private:
  struct Token;
  struct Batch;
  // What the loops of rewrites test. Operators, quotes, w tokens and dashes count only before
  // the last token.
  struct Summary {
    bool hasOperator = false;
    bool hasQuote = false;
    bool hasW = false;
    bool hasRange = false;
    bool hasAngle = false;
    bool needsCombining = false;  // an angle bracket, or two operator or group results
    bool needsRewriting = false;
  };

  // Tokenising: counts the tokens, obtains their records, then fills them.
  int32_t Tokenise();
  int32_t ScanTokens(Token* records, uint32_t* count);
  int32_t NextToken(Token* token);
  int32_t ReadTerm();
  int32_t ReadParameter();
  void SkipToTokenStart();

  // The evaluation of the token list, step by step.
  int32_t Parse();
  int32_t AttachParameters();
  Summary Summarise() const;
  int32_t RewritePass(bool* reduced);
  int32_t RewriteQuotes();
  int32_t RewriteOperators();
  int32_t RewriteAngleGroups();
  int32_t FinishLoneTerm();
  void RemoveEnclosingParentheses();
  int32_t FinishFinalCombination();

  // The rewrites.
  int32_t ReduceProximities();
  int32_t EvaluateWildcardTerms();
  void RemoveRedundantParentheses();
  void RemoveParenthesesAround(uint32_t token);
  int32_t ReduceRanges();
  int32_t ReducePhrase(uint32_t open, uint32_t* close);
  int32_t ClosePhrase(uint32_t open, uint32_t close);
  int32_t CloseGroup(uint32_t open, uint32_t close, uint32_t* after);
  void RemoveQuotePairs();
  int32_t ReduceOperator(uint32_t code);
  int32_t ReduceChain(uint32_t code, uint32_t first, uint32_t* result);
  int32_t ReduceAngleGroup();
  int32_t CombineImplicitly();

  // Operand batches: pushes, applies, and the token that takes over a result.
  int32_t Push(Batch* batch, uint32_t token);
  int32_t PushOne(Batch* batch, uint32_t token);
  int32_t Apply(Batch* batch, const OperatorParameters& parameters, void** vector);
  int32_t Finish(Batch* batch, const OperatorParameters& parameters, uint32_t last,
                 uint32_t* result);
  uint32_t TakeOver(Batch* batch, uint32_t last, void* vector);

  // The token list.
  bool IsWildcardTerm(const Token& token) const;
  bool MayTake(uint32_t code, uint32_t operand) const;
  uint32_t Rank(uint32_t code) const;
  void PassParameters(uint32_t from, uint32_t to);
  void Unlink(uint32_t token);
  void Remove(uint32_t token);
  void RemoveRange(uint32_t first, uint32_t last);
  void MoveToHead(uint32_t token);
  void ReleaseAll();

  const char* query_ = nullptr;
  const char* operators_ = "";
  std::unique_ptr<Token[]> tokens_;  // one record per token of the query, for one Evaluate
  uint32_t tokenCount_ = 0;
  uint32_t liveTokens_ = 0;
  uint32_t scanPosition_ = 0;
  uint32_t parameterValue_ = 0;
  uint32_t parameterKind_ = 0;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
  // Counts every change to the token list, so that a loop of rewrites can tell a pass that
  // changed nothing (which would repeat forever) from one that made progress.
  uint64_t changes_ = 0;
};

}  // namespace tessel

// TextScanner: splits a plain text into words and record breaks, hands each word and each
// break to an indexing session, and writes the record pointer file that says at which byte
// each record begins. Owns its input buffer and the key record; the text stream, the pointer
// stream and the session stay the caller's. Called by IndexTextFile, and by tests with
// sessions of their own. One run at a time; every run starts from a clean state.
//
// Tokens, longest match first, the earlier rule on a tie:
//   1 "<REC>" (upper case only)          record break in REC_DELIMITER mode, never a word
//   2 four line-end bytes (CR or LF, any mix) followed by a word character or a space; the
//     token is the four line-end bytes only
//   2a two line feeds followed by a word character or a space: the blank line of a text
//     with Unix line ends; the token is the two line feeds only. A text with CR LF line ends
//     never holds two line feeds in a row, so it breaks exactly as by rule 2 alone.
//   3 one line-end byte and a tab
//   4 one line-end byte and five or six spaces (a seventh space is a token of its own)
//                                        rules 2-4: record break in PARAGRAPHS mode once a
//                                        word has been indexed
//   5 a word: word characters (word_characters.h: ASCII letters and digits, and the UTF-8
//     sequences of letters and digits)  indexed lower-cased, cut to at most 255 bytes at the
//                                        end of a character
//   6 any other single byte but LF, 7 a lone LF: nothing
#pragma once

#include <cstdint>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "tessel32.h"

namespace tessel {

// How a text is divided into records.
enum class BreakMode : int32_t {
  REC_DELIMITER = 1,  // records are separated by "<REC>"
  PARAGRAPHS = 2,     // records are separated by paragraph breaks (token rules 2 to 4)
};

class TextScanner {
 public:
  // The session a run feeds: the driver passes the engine's session handle with ixIndexWord
  // and ixIncrementRecord; any pair of functions with their signature will do.
  struct Session {
    void* handle = nullptr;
    void (*index_word)(void* session, WordKey* word, int32_t* status) = nullptr;
    void (*increment_record)(void* session, WordKey* word, int32_t* status) = nullptr;
  };
  // Called after every read of the text with the number of bytes read so far.
  using Progress = std::function<void(uint64_t bytes_read)>;

  TextScanner();
  ~TextScanner();
  TextScanner(const TextScanner&) = delete;
  TextScanner& operator=(const TextScanner&) = delete;

  // Writes entry 1 (offset 0) to pointers, then scans text from its current position to its
  // end, indexing every word and making every record break: the break goes to the session,
  // then the offset of the break token's first byte is appended to pointers (4 bytes,
  // little-endian). Stops at the first failure. Returns 0, or the negative status that stopped
  // it: the session's own, -3 (reading the text failed), -4 (writing pointers failed, or a
  // record would begin beyond the 32-bit offsets of the pointer file), -1 (no memory), -37 (the
  // progress callback threw, or `cancel` was set: it is looked at after every read). Never
  // throws. REQUIRES: text, pointers and the session's functions are valid.
  int32_t Run(std::FILE* text, std::FILE* pointers, BreakMode mode, const Session& session,
              const Progress& progress = nullptr, const std::atomic<bool>* cancel = nullptr);

  // The key record: the most recent word of the last run, zero before its first word. The
  // driver passes it to ixEndIndexingSession.
  WordKey* key_record() { return &key_; }
  // The bytes the last run read and their FNV-1a checksum (checksum.h).
  uint64_t bytes_read() const { return bytes_read_; }
  uint64_t checksum() const { return checksum_; }
  // What stopped the last run, for a person to read; empty when it reached the end of the text.
  std::string FailureMessage() const;

 private:
  enum class Failure {
    NONE, READ, MEMORY, WORD, BREAK, POINTER_WRITE, OFFSET_RANGE, CALLBACK, CANCELLED
  };

  int32_t Scan();
  int32_t ScanToken();
  int32_t ScanWord();
  size_t TakeAsciiCharacters(size_t* length, bool* full);
  int32_t MakeBreak();
  int32_t Fail(Failure failure, int32_t status);
  // Makes at least `wanted` unread bytes available unless the text ends first; 0 on a read
  // error.
  bool Fill(size_t wanted);
  bool ReadMore();
  // The unread byte at `ahead`, or -1 past the end of the text.
  int Peek(size_t ahead) const;
  // The length of the word character `ahead` bytes on, or 0.
  size_t WordCharacterAt(size_t ahead) const;
  bool AtDelimiter() const;
  // Length of a paragraph-break token (rules 2 to 4) at the cursor, or 0.
  size_t ParagraphBreakLength() const;
  void Skip(size_t length);
  bool WritePointer(uint64_t offset);

  std::unique_ptr<uint8_t[]> buffer_;
  size_t begin_ = 0;  // first unread byte in buffer_
  size_t end_ = 0;    // one past the last byte read into buffer_

  // Per-run state, reset by Run.
  std::FILE* text_ = nullptr;
  std::FILE* pointers_ = nullptr;
  const Progress* progress_ = nullptr;
  const std::atomic<bool>* cancel_ = nullptr;
  Session session_;
  BreakMode mode_ = BreakMode::PARAGRAPHS;
  bool text_ended_ = false;
  uint64_t bytes_read_ = 0;
  uint64_t checksum_ = 0;
  uint64_t position_ = 0;  // offset in the text of the next token
  bool word_seen_ = false;
  WordKey key_;
  Failure failure_ = Failure::NONE;
  int32_t failure_status_ = 0;
  int failure_errno_ = 0;
};

}  // namespace tessel

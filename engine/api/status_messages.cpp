/*
 * Turns a status code into a fixed English sentence by searching a constant table from top to
 * bottom. The search returns the text of the first matching row, or a general no-error text when
 * no row matches. Nothing here is written at run time, so calls share only constant data, need no
 * set-up or order, and may run on several threads at once.
 */
#include "api/status_messages.h"

#include "tessel32.h"

namespace tessel {
namespace {

// One row of the table. The text is a pointer to a string literal, so a row owns nothing and
// copying it copies no characters.
struct StatusText {
  int32_t code;
  const char* text;
};

// Rows are found by comparing codes, not by position, so their order is free and gaps between
// codes do no harm. If two rows had the same code, the later one would never be reached. Long
// texts are split into adjacent literals that the compiler joins without adding anything, so the
// space between words must stand inside one of the pieces, as in "isn't already " followed by
// "being used".
constexpr StatusText kMessages[] = {
    {IX_FULL, "Whatever you have been working with is full."},
    {IX_FOUND, "What you were looking for has been found."},
    {IX_NOT_FOUND, "What you were looking for was not found."},
    {IX_END_OF_VECTOR, "We are at the end of the query vector."},
    {IX_OK, "No error has occurred that has been detected."},
    {IX_ERR_MEMORY,
     "Not enough memory.  Try freeing up some memory by closing down unneeded applications."},
    {IX_ERR_READ_ONLY, "File is read only."},
    {IX_ERR_READ, "Error reading from file."},
    {IX_ERR_WRITE, "Error writing to file.  Check to make sure the disk is ready and has space."},
    {IX_ERR_SEEK,
     "We were not able to seek where we wanted to go.  Check that the drive is ready."},
    {IX_ERR_FILE_NOT_FOUND,
     "Not able to find the file.  Check to make sure file exists and that the drive is ready."},
    {IX_ERR_NO_DRIVE, "No such drive.  Change drive specification or buy a new drive."},
    {IX_ERR_FILE_LOCKED,
     "The file is locked by another process.  Check to make sure that this file isn't already "
     "being used by another application."},
    {IX_ERR_FILE_EXISTS, "A file by that name already exists."},
    {IX_ERR_DELETE,
     "For some reason the file can't be deleted.  Make sure the file exists and is not being "
     "used by another process."},
    {IX_ERR_OPEN,
     "Can't open the file specified.  Make sure the file exists and that the drive is ready."},
    {IX_ERR_CLOSE, "Can't close the file specified.  Check to make sure the drive is ready."},
    {IX_ERR_NOT_INDEX,
     "File is not index file or is corrupt.  For some reason, the file can't be identified as "
     "an index file."},
    {IX_ERR_INDEX_LOCKED,
     "Index is locked by another process.  Try closing any other applications which might be "
     "using this same file."},
    {IX_ERR_NO_CURRENT_KEY,
     "No current key. Need to search for a key before asking for the current key."},
    {IX_ERR_END_OF_WORDLIST, "End of the wordlist."},
    {IX_ERR_NOT_LOADED, "The index isn't loaded.  Load the index before doing anything."},
    {IX_ERR_NO_CURRENT_HIT, "There isn't a current hit."},
    {IX_ERR_BAD_PARAMETER,
     "The parameter in the expression is malformed.  Check the expression to ensure all the "
     "parameters are correct."},
    {IX_ERR_QUERY,
     "Something is wrong with the query expression.  Look for errors in the expression."},
    {IX_ERR_QUOTES,
     "There are mismatched quotes in the query expression.  Check the useage of quotes within "
     "the query expression."},
    {IX_ERR_PARENS, "There are mismatched parens \"()\" in the query expression."},
    {IX_ERR_EXTRA_RIGHT_PAREN, "There is a extra right paren \")\" in the query expression."},
    {IX_ERR_EXTRA_LEFT_PAREN, "There is an extra left paren \"(\" in the query expression."},
    {IX_ERR_RANGE, "You need a term on both sides of a range (i.e., X - Y)."},
    {IX_ERR_LEFT_ANGLE,
     "A left angle bracket \"<\" is expected in the query expression.  Check the usage of the "
     "angle brackets within the query expression."},
    {IX_ERR_RIGHT_ANGLE,
     "A right angle bracket \">\" is expected in the query expression.  Check the usage of "
     "angle brackets within the query expression."},
    {IX_ERR_OPERATOR_IN_QUOTE,
     "The only operators allowed inside a quote are: Or, Left Parentheses, Right Parentheses "
     "-- |,(,)"},
    {IX_ERR_RIGHT_QUOTE, "Missing a right hand quote in the query expression."},
    {IX_ERR_HEX_TERM, "The Query Term must be a hex number i.e, 0xffaa."},
    {IX_ERR_NO_DATA,
     "Before querying the index or otherwise manipulating it, some data needs to be added to "
     "it."},
    {IX_ERR_NOT_SEARCHING, "The Index Has Not Been Properly Initialized for Searching."},
    {IX_ERR_NOT_INDEXING, "The Index Has Not Been Initialized for Indexing."},
    {IX_ERR_COMPRESSION, "The Compression Routines Have Detected an Error."},
    {IX_ERR_GENERAL,
     "An error has occured.  Check to make sure the drive is ready, and there is plenty of "
     "disk space and memory."},
};

// Kept apart from the IX_OK row, which has its own wording: a lookup of IX_OK ends in the table
// and does not reach this text.
constexpr const char* kNoErrorText = "No Error.  Everything is working O.K. as far as is known.";

}  // namespace

// The result is never null and points to static storage, so it stays valid for the life of the
// loaded module and the caller must not free or change it.
const char* StatusMessage(int32_t code) {
  for (const StatusText& entry : kMessages) {
    if (entry.code == code) return entry.text;
  }
  // Reached by any code without a row, whatever its sign. A newly added status therefore needs a
  // row in kMessages to get a text of its own.
  return kNoErrorText;
}

}  // namespace tessel

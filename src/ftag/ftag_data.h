// The tagger's data loading (training, held-out, test): segments of one data file loaded into
// data lines and parsed, interned records; the data-line accessors and the unigram statistics.
#ifndef FTAG_DATA_H
#define FTAG_DATA_H

#include "ftag_table.h"

struct modelRecType;
struct pdfRecType;
struct gapRecType;

// Loads the training, held-out and test segments of the data file named by prefix + "InData".
int ReadData(const char* pszArgs, modelRecType* pm, const char* pszPrefix);
// Opens the data file for a one-pass reading of all of it (tagging a whole file).
int GetDataParams(const char* pszArgs, modelRecType* pm, pdfRecType* ppdf, const char* pszPrefix);
// Reads the segment's Start and Lines and allocates the table.
int GetSegment(const char* pszArgs, modelRecType* pm, dataRecType* pdt);
// Stores event ilEvent in the table when it falls into its segment.
int InsertLine(modelRecType* pm, dataRecType* pdt, const char* pszLine, long ilEvent, const char* pszRest,
               gapRecType* pgap, int fForm);
// The beam entries of a table's positions are made when a line is stored. A training run needs them
// only while it tags the table: ReleaseBeams releases them all, and EnsureBeams makes them again for
// the filled positions ilFirst..ilEnd-1 that have none (0, or 1310/1311 when memory runs out).
int EnsureBeams(const modelRecType* pm, dataRecType* pdt, long ilFirst, long ilEnd);
void ReleaseBeams(dataRecType* pdt);
// In the training modes InsertLine gathers the class and form counts per distinct line; this enters
// the gathered counts into phDataCounts (ReadData calls it after loading): 0, or 129 (class count)
// or 130 (form count) when the table refuses an entry.
int FlushDataCounts(const modelRecType* pm, dataRecType* pdt);

// Form of a data line (behind the second '|'), none when the line has fewer bars.
char* GetFormPtr(char* pszLine);
// Copies the lemma (between the third and fourth '|') into cbOut bytes: 0; 2, 3, 4 when the line
// has fewer than one, two, three bars; 5 when the lemma does not fit (it is then cut).
int GetLemmaStr(char* pszOut, long cbOut, const char* pszLine);
// Candidate tags: behind the '>' that follows the fourth '|'; none when absent or empty.
char* GetMMtPtr(char* pszLine);
void MoveDlData(dlRecType* pdlTo, const dlRecType* pdlFrom);
void CopyVeItem(const modelRecType* pm, veItemRecType* pveiTo, const veItemRecType* pveiFrom);

int GetUnigramCounts(const modelRecType* pm, dataRecType* pdt);
int GetUnigramEnt(const modelRecType* pm, dataRecType* pdt);

// Whether a form or tag can stand in the model file's lexicon: a text of its markup (no blanks or
// control characters, no '<' or '>') of at most FT_LEX_TEXT_MAX characters.
enum { FT_LEX_TEXT_MAX = 200 };
bool LexTextWritable(const char* psz);
// The word item LEXTAG in training: makes the model's lexicon from the training table (each
// writable form with its most frequent true tag; of equal counts the tag that sorts first) and gives
// each word of the training table the most frequent tag of its form's other occurrences (none for a
// form seen once), so that training sees the item as tagging sees it on text it was not trained on;
// the words of the other tables get their form's lexicon tag. With the word item GUESS it also makes
// the model's table of guesses from the rare forms of the lexicon (seen at most FT_GUESS_SEEN times)
// and gives every word whose form has no lexicon tag (in the training table: whose form has no other
// occurrence) its guess, the form itself left out of the lexicon forms it is guessed from.
void AssignLexTags(modelRecType* pm, dataRecType* pdtTrain, dataRecType* const* rgpdtOther, int cOther);
// The lexicon tag of an interned form: none without a lexicon or for a form it does not hold.
const char* LexTagOf(const modelRecType* pm, const char* pszForm);
// The guessed tag of a form the lexicon does not hold: the tag of the longest ending key
// (WordEndingKey, at most FT_GUESS_CHARS characters) in the model's table of guesses; none without
// the table, for a form the lexicon holds, or when no key of the form is in the table.
const char* GuessOf(const modelRecType* pm, const char* pszForm);
// The word item SENT of every word of the table's filled positions: its sentence's length ("1",
// "2", "3", "4-6", "7-10", "11+" words) and, for a sentence of up to ten words, how it ends ('.'
// with ".", "?" or "!", 'p' with other punctuation, 'a' with anything else), e.g. "2a" or "4-6.".
// Sentences are the stretches between the sentence-boundary tokens (form pszSentForm) and the
// table's ends, so a tagging window sees a sentence cut by its first or last position as a shorter
// one: those words are only context of the window, or are tagged again by the next one. With
// FT_WORD_CAPS also the word item CAPS, each word's run of capitalised words within its sentence
// (see AssignCapsItems; a run cut by a window's edge changes only words within four positions of
// it). 0, or 153 when the string store refuses a value.
int AssignSentItems(modelRecType* pm, dataRecType* pdt, const char* pszSentForm);

#endif

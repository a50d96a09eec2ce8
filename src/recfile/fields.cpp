/* fields.cpp -- field access, navigation and the searches.
**
** Layout of this file: reading and writing one field through the value
** buffers; statuses and the walks over the used slots; the match test and
** the searches built on it; the find-by-value searches.
*/
#include "recfile/internal.h"

#include <cstring>

static int fieldReady(const RecordFile *rf, uint32_t slot, uint32_t k)
{
    // A file whose usedCount is 0 refuses every field access, even at a slot below capacity.
    return isMapped(rf) && rf->usedCount != 0 && slot < rf->capacity && validColumn(rf, k);
}

int32_t recfile_read_field(RecordFile *rf, uint32_t slot, uint32_t k)
{
    if (!fieldReady(rf, slot, k)) return -1;
    FieldType code = columnType(rf, k);
    const uint8_t *p = fieldAt(rf, slot, k);
    // Type codes below 10 are integers read into intValue; the others are text fields whose size
    // comes from recfile_type_size.
    if (code < 10) {
        rf->intValue = readInt(code, p);
    } else {
        uint32_t size = recfile_type_size(code);
        // size - 1 bytes are copied and the terminator set by hand, so textValue ends with a zero
        // even when the stored field lacks one.
        memcpy(rf->textValue, p, size - 1);
        rf->textValue[size - 1] = 0;
    }
    // The result is the column's type code, or -1 when refused; the slot's status is not checked,
    // so a free slot reads as well.
    return (int32_t)code;
}

int32_t recfile_write_field(RecordFile *rf, uint32_t slot, uint32_t k)
{
    if (!fieldReady(rf, slot, k) || !rf->viewWritable) return -1;
    FieldType code = columnType(rf, k);
    uint8_t *p = (uint8_t *)fieldAt(rf, slot, k);
    if (code < 10) {
        // Code 0 stores one byte and code 1 two bytes, low byte first; higher bits of intValue are
        // dropped.
        uint32_t v = (uint32_t)rf->intValue;
        if (code == 0) {
            p[0] = (uint8_t)v;
        } else if (code == 1) {
            p[0] = (uint8_t)v;
            p[1] = (uint8_t)(v >> 8);
        } else {
            // Every other integer code is written through putWord.
            putWord(p, v);
        }
    } else {
        uint32_t size = recfile_type_size(code);
        // Only size - 1 bytes of textValue are taken and the last byte of the field is zeroed, so
        // longer text is cut to fit.
        memcpy(p, rf->textValue, size - 1);
        p[size - 1] = 0;
        // textValue is emptied after a text write, so writing again without setting it stores an
        // empty text.
        rf->textValue[0] = 0;
    }
    return (int32_t)code;
}

int32_t recfile_write_int_pair(RecordFile *rf, uint32_t slot, uint32_t k, int32_t first,
                               int32_t second)
{
    // Column k + 1 must also exist, since the pair spans two columns.
    if (!fieldReady(rf, slot, k) || !validColumn(rf, k + 1) || !rf->viewWritable) return 0;
    // Both columns must have type code 2 for the eight bytes to cover exactly the two fields.
    if (columnType(rf, k) != 2 || columnType(rf, k + 1) != 2) return 0;
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the pair is stored as one little-endian word of the host"
#endif
    // first takes the low 32 bits, which on a little-endian host are the four lower-addressed
    // bytes, column k's; second takes the following four.
    uint64_t pair = (uint64_t)(uint32_t)first | (uint64_t)(uint32_t)second << 32;
    /* One store of the whole pair: a fixed-size copy of a uint64_t compiles
    ** to a single move, which no kill can split, wherever it lies. */
    __builtin_memcpy((uint8_t *)fieldAt(rf, slot, k), &pair, sizeof pair);
    // The result is 1 or 0 here, not a type code as the single-field calls return.
    return 1;
}

static int navReady(const RecordFile *rf)
{
    return isMapped(rf) && rf->usedCount != 0;
}

int32_t recfile_get_status(RecordFile *rf, uint32_t slot)
{
    if (!navReady(rf) || slot >= rf->capacity) return -1;
    // Unlike recfile_raw_status, this one refuses a file with no used slot.
    return (int32_t)statusOf(rf, slot);
}

int32_t recfile_raw_status(RecordFile *rf, uint32_t slot)
{
    if (!isMapped(rf) || slot >= rf->capacity) return -1;
    return (int32_t)statusOf(rf, slot);
}

int32_t recfile_find_status(RecordFile *rf, uint32_t status, uint32_t start)
{
    if (!navReady(rf)) return -1;
    // start itself is tested; a start at or past capacity finds nothing.
    for (uint32_t s = start; s < rf->capacity; s++)
        if (statusOf(rf, s) == status) return (int32_t)s;
    return -1;
}

/* First slot of a forward walk after slot, where -1 means before slot 0;
** capacity when there is nothing after it. */
static uint32_t walkStart(const RecordFile *rf, int32_t slot)
{
    // -1 starts at slot 0; the last slot or anything beyond it, including other negative values
    // cast to unsigned, gives an empty walk.
    if (slot == -1) return 0;
    if ((uint32_t)slot >= rf->capacity - 1) return rf->capacity;
    return (uint32_t)slot + 1;
}

int32_t recfile_next_used(RecordFile *rf, int32_t slot)
{
    // When nothing is found the given slot comes back unchanged, not -1; recfile_used_after turns
    // that into -1.
    if (!navReady(rf)) return slot;
    for (uint32_t s = walkStart(rf, slot); s < rf->capacity; s++)
        if (statusOf(rf, s) == SLOT_USED) return (int32_t)s;
    return slot;
}

int32_t recfile_used_after(RecordFile *rf, int32_t slot)
{
    int32_t next = recfile_next_used(rf, slot);
    return next == slot ? -1 : next;
}

int32_t recfile_prev_used(RecordFile *rf, int32_t slot)
{
    // slot may equal capacity, which searches from the last slot down; slot 0, or anything beyond
    // capacity, returns slot unchanged.
    if (!navReady(rf) || slot == 0 || (uint32_t)slot > rf->capacity) return slot;
    for (uint32_t s = (uint32_t)slot; s-- > 0;)
        if (statusOf(rf, s) == SLOT_USED) return (int32_t)s;
    return slot;
}

int32_t recfile_last_used(RecordFile *rf)
{
    if (!navReady(rf)) return -1;
    // s-- > 0 tests before decrementing, so the loop visits capacity - 1 down to 0 without
    // wrapping.
    for (uint32_t s = rf->capacity; s-- > 0;)
        if (statusOf(rf, s) == SLOT_USED) return (int32_t)s;
    return -1;
}

int32_t recfile_ordinal(RecordFile *rf, int32_t slot)
{
    // The ordinal counts from 1: with used slots 2, 5 and 7, slot 5 gives 2; a slot that is not
    // used gives -1.
    if (!navReady(rf) || (uint32_t)slot >= rf->capacity) return -1;
    if (statusOf(rf, (uint32_t)slot) != SLOT_USED) return -1;
    int32_t n = 0;
    for (uint32_t s = 0; s <= (uint32_t)slot; s++)
        n += statusOf(rf, s) == SLOT_USED;
    return n;
}

int32_t recfile_nth_used(RecordFile *rf, uint32_t n)
{
    // n counts from 1 like recfile_ordinal, so recfile_nth_used(rf, 2) gives slot 5 in that
    // example.
    if (!navReady(rf) || n == 0) return -1;
    uint32_t seen = 0;
    for (uint32_t s = 0; s < rf->capacity; s++)
        if (statusOf(rf, s) == SLOT_USED && ++seen == n) return (int32_t)s;
    return -1;
}

/* parse_decimal of searchKey, never reading past the buffer. */
static uint32_t keyNumber(const RecordFile *rf)
{
    uint32_t value = 0;
    // Bytes accumulate in base 10 until the first zero byte or the end of the buffer, wrapping
    // modulo 2^32; "42" gives 4 * 10 + 2 = 42 and an empty key gives 0.
    for (size_t i = 0; i < RECFILE_TEXT_SIZE && rf->searchKey[i]; i++)
        value = value * 10u + (uint8_t)((uint8_t)rf->searchKey[i] - 48u);
    return value;
}

static uint8_t flipCase(uint8_t t)
{
    // Only ASCII letters swap case; every other byte is returned as it is.
    if (t >= 97 && t <= 122) return (uint8_t)(t - 32);
    if (t >= 65 && t <= 90) return (uint8_t)(t + 32);
    return t;
}

/* The key inside a text field of size bytes (its last byte read as the
** terminator), ignoring ASCII case; after a mismatch the scan goes on at the
** next text byte with the whole key again. */
static int textContains(const uint8_t *text, uint32_t size, const uint8_t *key)
{
    uint32_t i = 0, j = 0;
    for (;;) {
        uint8_t kb = key[j];
        // An empty key matches at once, so it matches every text field.
        if (kb == 0) return 1;
        // Bytes past size - 1 read as 0, so the scan never leaves the field even when it holds no
        // terminator.
        uint8_t t = i < size - 1 ? text[i] : 0;
        if (t == kb) {
            i++, j++;
            continue;
        }
        // Bytes of 123 and above are compared exactly, never case-flipped.
        if (t >= 123) {
            i++, j = 0;
            continue;
        }
        t = flipCase(t);
        // Reaching the end of the text with key bytes left means no match.
        if (t == 0) return 0;
        // Only text letters are flipped, so key "AT" or "at" finds "Cat": 'C' fails against 'a',
        // then "at" matches byte by byte.
        if (t == kb) {
            i++, j++;
        } else {
            i++, j = 0;
        }
    }
}

/* The whole text field equal to the key, ignoring the case of text letters. */
static int textEquals(const uint8_t *text, uint32_t size, const uint8_t *key)
{
    for (uint32_t i = 0;; i++) {
        uint8_t t = i < size - 1 ? text[i] : 0;
        // Key bytes past the buffer read as 0, so a key longer than the field cannot match.
        uint8_t kb = i < RECFILE_TEXT_SIZE ? key[i] : 0;
        if (t == kb) {
            if (t == 0) return 1;
            continue;
        }
        // A text byte that differs from the key byte and is not the same ASCII letter in the other
        // case ends the comparison.
        if (t >= 123 || flipCase(t) != kb) return 0;
    }
}

static int slotMatches(const RecordFile *rf, uint32_t slot, uint32_t number)
{
    const uint8_t *key = (const uint8_t *)rf->searchKey;
    // Columns are numbered from 1 and tested from the last to the first; the first column that
    // matches ends the test.
    for (uint32_t k = rf->columnCount; k >= 1; k--) {
        FieldType code = columnType(rf, k);
        const uint8_t *p = fieldAt(rf, slot, k);
        if (code < 10) {
            // The sentinel value keeps integer columns out of the match, leaving text columns
            // alone to decide.
            if (number != 0xFFFFFFFFu && (uint32_t)readInt(code, p) == number) return 1;
        } else if (textContains(p, recfile_type_size(code), key)) {
            return 1;
        }
    }
    return 0;
}

/* The number an integer column must hold to match searchKey; 0 counts as -1,
** which no column matches. */
static uint32_t matchNumber(const RecordFile *rf)
{
    uint32_t n = keyNumber(rf);
    // A key of "0" also yields 0, so searching for the number zero never matches an integer column
    // here.
    return n == 0 ? 0xFFFFFFFFu : n;
}

int32_t recfile_record_matches(RecordFile *rf, uint32_t slot)
{
    if (!navReady(rf) || slot >= rf->capacity) return -1;
    // The slot's status is not checked here, unlike the two searches below, which test used slots
    // only.
    return slotMatches(rf, slot, matchNumber(rf)) ? (int32_t)slot : -1;
}

int32_t recfile_find_next_match(RecordFile *rf, int32_t slot)
{
    if (!navReady(rf)) return -1;
    uint32_t number = matchNumber(rf);
    for (uint32_t s = walkStart(rf, slot); s < rf->capacity; s++)
        if (statusOf(rf, s) == SLOT_USED && slotMatches(rf, s, number)) return (int32_t)s;
    return -1;
}

int32_t recfile_find_prev_match(RecordFile *rf, int32_t slot)
{
    // The backward search begins just below slot; slot may equal capacity to search the whole
    // file.
    if (!navReady(rf) || slot == 0 || (uint32_t)slot > rf->capacity) return -1;
    uint32_t number = matchNumber(rf);
    for (uint32_t s = (uint32_t)slot; s-- > 0;)
        if (statusOf(rf, s) == SLOT_USED && slotMatches(rf, s, number)) return (int32_t)s;
    return -1;
}

static int valueEquals(const RecordFile *rf, uint32_t slot, uint32_t k, FieldType code,
                       uint32_t number)
{
    const uint8_t *p = fieldAt(rf, slot, k);
    // keyNumber is used rather than matchNumber, so here an empty key or "0" matches integer 0.
    if (code < 10) return (uint32_t)readInt(code, p) == number;
    return textEquals(p, recfile_type_size(code), (const uint8_t *)rf->searchKey);
}

int32_t recfile_find_value_forward(RecordFile *rf, uint32_t start, uint32_t k)
{
    if (!navReady(rf) || !validColumn(rf, k)) return -1;
    FieldType code = columnType(rf, k);
    uint32_t number = keyNumber(rf);
    // Slots are compared whatever their status, starting at start itself.
    for (uint32_t s = start; s < rf->capacity; s++)
        if (valueEquals(rf, s, k, code, number)) return (int32_t)s;
    return -1;
}

int32_t recfile_find_value_backward(RecordFile *rf, uint32_t k)
{
    if (!navReady(rf) || !validColumn(rf, k)) return -1;
    FieldType code = columnType(rf, k);
    uint32_t number = keyNumber(rf);
    // The walk runs from the last slot down to slot 0, so the highest matching slot is found.
    for (uint32_t s = rf->capacity; s-- > 0;)
        if (valueEquals(rf, s, k, code, number)) return (int32_t)s;
    return -1;
}

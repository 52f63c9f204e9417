/*
 * Runs one SQL statement through the client library's dynamic SQL calls and converts values
 * between TVariant and the server's message buffers. Prepare obtains a handle, describes the
 * columns and sets up output buffers; Execute binds the inputs and either returns a procedure's
 * single row or opens a cursor for Fetch to read. The state sits in Impl, whose handle counts as
 * valid only while the database is connected under the generation noted at Prepare. Blobs are read
 * and written in the transaction last given to Prepare.
 */
#include "platform/db/IscStatement.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBTransaction.h"
#include "platform/db/StatementTrace.h"

namespace keltrix {
namespace {

// A value of the server's message buffer, which need not be aligned for T.
template <typename T>
T Load(const char* data) {
  T v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

// The connection and transaction classes pass handles as plain unsigned, so the library's handle
// type must have the same size.
static_assert(sizeof(FB_API_HANDLE) == sizeof(unsigned));

// 17.11.1858, the server's day 0, is day -15018 of the registry's count.
constexpr int kServerDayOffset = 15018;
constexpr double kTimeUnitsPerDay = 86400.0 * ISC_TIME_SECONDS_PRECISION;
// Blob segments are at most 64 KiB - 1 long.
constexpr unsigned short kSegment = 32768;
constexpr short kCharsetNone = 0;

// Before 30.12.1899 the registry's value counts the time of day away from
// zero (-1.25 is 29.12.1899 06:00), the same rule both ways.
TDateTime FromServer(ISC_DATE date, ISC_TIME time) {
  // Date 15017 at 06:00 gives days -1 and fraction 0.25. The fraction is subtracted, so the result
  // is -1.25 and not -0.75.
  const double days = static_cast<double>(date - kServerDayOffset);
  const double fraction = static_cast<double>(time) / kTimeUnitsPerDay;
  return days < 0 ? days - fraction : days + fraction;
}

ISC_TIMESTAMP ToServer(TDateTime value) {
  // Whole milliseconds first, so 23:59:59.9996 carries into the next day.
  const long long ms = std::llrint(std::fabs(value) * 86'400'000.0);
  // Days and time are split on the absolute value and the sign goes to the days alone: -1.25 is
  // 108,000,000 ms, that is 1 day and 21,600,000 ms, which gives date 15017 at 06:00.
  long long days = ms / 86'400'000;
  const long long rest = ms % 86'400'000;
  if (value < 0) days = -days;
  ISC_TIMESTAMP ts;
  ts.timestamp_date = static_cast<ISC_DATE>(days + kServerDayOffset);
  // The server counts time in ten-thousandths of a second, so one millisecond is 10 units.
  ts.timestamp_time = static_cast<ISC_TIME>(rest * (ISC_TIME_SECONDS_PRECISION / 1000));
  return ts;
}

// Bit 0 of sqltype only says that null is possible, so it is masked off. A negative sqlscale marks
// an exact decimal: NUMERIC(9,2), held as SQL_LONG with scale -2, becomes ftBCD rather than
// ftInteger.
TFieldType FieldTypeOf(const XSQLVAR& var) {
  switch (var.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING: return ftString;
    case SQL_SHORT: return var.sqlscale < 0 ? ftBCD : ftSmallint;
    case SQL_LONG: return var.sqlscale < 0 ? ftBCD : ftInteger;
    case SQL_INT64: return var.sqlscale < 0 ? ftBCD : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ftFloat;
    case SQL_TIMESTAMP: return ftDateTime;
    case SQL_TYPE_DATE: return ftDate;
    case SQL_TYPE_TIME: return ftTime;
    case SQL_BOOLEAN: return ftBoolean;
    case SQL_BLOB: return var.sqlsubtype == 1 ? ftMemo : ftBlob;
    default: return ftUnknown;
  }
}

// An XSQLDA with room for n columns, kept in an aligned buffer.
class Sqlda {
 public:
  // Makes room for at least one column and drops the old contents. The byte count is rounded up to
  // whole max_align_t units: with units of 16 bytes, 100 bytes take 7 of them.
  void Resize(int n) {
    const std::size_t bytes = XSQLDA_LENGTH(n < 1 ? 1 : n);
    buffer_.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), {});
    Get()->version = SQLDA_VERSION1;
    Get()->sqln = static_cast<ISC_SHORT>(n < 1 ? 1 : n);
  }
  XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(buffer_.data()); }
  bool Empty() const { return buffer_.empty(); }

 private:
  std::vector<std::max_align_t> buffer_;
};

}  // namespace

// The two descriptors hold raw pointers into the data and null vectors. inData and inNull must
// therefore stay untouched until the execute call has returned, and outData and outNull for as
// long as the statement is prepared.
struct IscStatement::Impl {
  isc_stmt_handle handle = 0;
  TIBDatabase* database = nullptr;
  TIBTransaction* transaction = nullptr;
  std::uint64_t generation = 0;
  std::string sql;
  int type = 0;
  bool cursorOpen = false;
  Sqlda in, out;
  std::vector<TColumnInfo> inputs, outputs;
  std::vector<short> inSubtype;  // the character set each text input was described with
  std::vector<std::vector<char>> outData;  // one buffer per output column
  std::vector<short> outNull;
  // Per execution: the bytes each input points at.
  std::vector<std::vector<char>> inData;
  std::vector<short> inNull;
  std::vector<std::string> blobTexts;  // per input, the text of its blob, while a trace records

  // Through the connection, which notices when it is gone.
  void Check(const ISC_STATUS* status) { database->Check(status); }

  // Adds the call's event to a statement trace being recorded.
  void Trace(TTraceEvent::Kind kind, const ISC_STATUS* status, std::string text = {}, int column = 0,
             std::vector<TTraceValue> values = {}) const {
    if (!TStatementTrace::Active()) return;
    TTraceEvent event;
    event.kind = kind;
    event.ok = !StatusFailed(status);
    event.database = reinterpret_cast<std::uintptr_t>(database);
    event.transaction = reinterpret_cast<std::uintptr_t>(transaction);
    event.statement = reinterpret_cast<std::uintptr_t>(this);
    event.text = std::move(text);
    event.column = column;
    event.values = std::move(values);
    TStatementTrace::Add(std::move(event));
  }

  // The values of the last Bind as a trace records them.
  std::vector<TTraceValue> TracedValues() const {
    std::vector<TTraceValue> values;
    const XSQLDA* da = const_cast<Sqlda&>(in).Get();
    for (int i = 0; i < da->sqld; ++i) {
      const XSQLVAR& var = da->sqlvar[i];
      TTraceValue v{static_cast<short>(var.sqltype & ~1), var.sqlscale, var.sqlsubtype, inNull[i] < 0, {}};
      // The buffer of a blob input holds only its id, so the text comes from blobTexts; for other
      // types the raw bytes as sent are recorded.
      v.bytes = v.type == SQL_BLOB ? blobTexts[i] : std::string(var.sqldata, static_cast<std::size_t>(var.sqllen));
      values.push_back(std::move(v));
    }
    return values;
  }

  // Repeats until the descriptor holds all columns. With 20 columns and room for 16, the first
  // call only reports sqld 20; the descriptor grows to 20 and the second call fills it.
  void Describe(Sqlda& da, bool bind) {
    ISC_STATUS_ARRAY status{};
    for (;;) {
      if (bind)
        isc_dsql_describe_bind(status, &handle, SQL_DIALECT_V6, da.Get());
      else
        isc_dsql_describe(status, &handle, SQL_DIALECT_V6, da.Get());
      Check(status);
      if (da.Get()->sqld <= da.Get()->sqln) return;
      da.Resize(da.Get()->sqld);
    }
  }

  int StatementType() {
    ISC_STATUS_ARRAY status{};
    const char items[] = {isc_info_sql_stmt_type};
    char buffer[16] = {};
    isc_dsql_sql_info(status, &handle, sizeof items, items, sizeof buffer, buffer);
    Check(status);
    // The reply is an item byte, a two-byte length and a value of that length. isc_vax_integer
    // reads both numbers independently of the machine's byte order. A reply that starts with
    // another item gives type 0.
    if (buffer[0] != isc_info_sql_stmt_type) return 0;
    const short len = static_cast<short>(isc_vax_integer(buffer + 1, 2));
    return static_cast<int>(isc_vax_integer(buffer + 3, len));
  }

  void SetUpOutputs() {
    XSQLDA* da = out.Get();
    outputs.clear();
    // Sized before the loop, because the descriptor keeps the addresses of these elements and a
    // later reallocation would leave it pointing at freed memory.
    outData.assign(da->sqld, {});
    outNull.assign(da->sqld, 0);
    for (int i = 0; i < da->sqld; ++i) {
      XSQLVAR& var = da->sqlvar[i];
      outputs.push_back({std::string(var.aliasname, var.aliasname_length), FieldTypeOf(var)});
      // A varying text carries a two-byte length ahead of its data, so an sqllen of 10 needs 12
      // bytes.
      const std::size_t size = (var.sqltype & ~1) == SQL_VARYING ? var.sqllen + 2 : var.sqllen;
      outData[i].assign(size + 8, 0);
      var.sqldata = outData[i].data();
      var.sqlind = &outNull[i];
      var.sqltype |= 1;  // every column reports null through its indicator
    }
  }

  void Free(unsigned short option) noexcept {
    if (!handle) return;
    // A handle of an earlier attachment was released by the detach; its
    // number may belong to another statement now.
    if (database && database->Connected() && database->Generation() == generation) {
      ISC_STATUS_ARRAY status{};
      isc_dsql_free_statement(status, &handle, option);
      Trace(option == DSQL_drop ? TTraceEvent::Kind::Drop : TTraceEvent::Kind::CloseCursor, status);
    }
    // A close keeps the handle for the next execution. A drop clears it even when the server was
    // not called or reported a failure, so it cannot be dropped a second time.
    if (option == DSQL_drop) handle = 0;
  }

  std::string ReadBlob(ISC_QUAD id) {
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    isc_open_blob2(status, database->Handle(), transaction->Handle(), &blob, &id, 0, nullptr);
    Check(status);
    std::string text;
    char buffer[kSegment];
    for (;;) {
      unsigned short got = 0;
      const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buffer, buffer);
      // isc_segment means that the segment is longer than the buffer: the part received is kept
      // and the next call continues with the rest.
      if (rc == 0 || status[1] == isc_segment) {
        text.append(buffer, got);
        continue;
      }
      if (status[1] == isc_segstr_eof) break;
      // The close gets its own status array, so the read error is still in status for Check to
      // raise.
      ISC_STATUS_ARRAY ignored{};
      isc_close_blob(ignored, &blob);
      Check(status);
    }
    isc_close_blob(status, &blob);
    Check(status);
    return text;
  }

  ISC_QUAD WriteBlob(const std::string& text) {
    ISC_STATUS_ARRAY status{};
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    isc_create_blob2(status, database->Handle(), transaction->Handle(), &blob, &id, 0, nullptr);
    Check(status);
    // A text of 70,000 bytes goes out as segments of 32,768, 32,768 and 4,464 bytes. An empty text
    // writes no segment and still yields the id of an empty blob.
    for (std::size_t pos = 0; pos < text.size(); pos += kSegment) {
      const auto len = static_cast<unsigned short>(std::min<std::size_t>(kSegment, text.size() - pos));
      isc_put_segment(status, &blob, len, text.data() + pos);
      if (status[1]) {
        ISC_STATUS_ARRAY ignored{};
        // Cancelling discards the half-written blob, where closing would keep it; the separate
        // status array preserves the write error.
        isc_cancel_blob(ignored, &blob);
        Check(status);
      }
    }
    isc_close_blob(status, &blob);
    Check(status);
    return id;
  }

  // Converts one column of the current row. The argument must be an element of out's own sqlvar
  // array, because the blob case computes the column index from its address.
  TVariant ReadColumn(const XSQLVAR& var) {
    if (*var.sqlind < 0) return {};
    const char* data = var.sqldata;
    auto scaled = [&](std::int64_t v) -> TVariant {
      if (var.sqlscale >= 0) return v;
      // The value 12.34 of a NUMERIC(9,2) column arrives as 1234 with sqlscale -2 and becomes
      // TVarBCD{1234, 2}.
      return TVarBCD{v, -var.sqlscale};
    };
    switch (var.sqltype & ~1) {
      case SQL_TEXT: return std::string(data, var.sqllen);
      // The actual length is in the first two bytes; sqllen is only the declared maximum.
      case SQL_VARYING: return std::string(data + 2, Load<short>(data));
      case SQL_SHORT: return scaled(Load<ISC_SHORT>(data));
      case SQL_LONG: return scaled(Load<ISC_LONG>(data));
      case SQL_INT64: return scaled(Load<ISC_INT64>(data));
      case SQL_FLOAT: return static_cast<double>(Load<float>(data));
      case SQL_DOUBLE:
      case SQL_D_FLOAT: return Load<double>(data);
      case SQL_TIMESTAMP: {
        const auto v = Load<ISC_TIMESTAMP>(data);
        return TVarDateTime{FromServer(v.timestamp_date, v.timestamp_time)};
      }
      case SQL_TYPE_DATE: return TVarDateTime{FromServer(Load<ISC_DATE>(data), 0)};
      case SQL_TYPE_TIME: return TVarDateTime{static_cast<double>(Load<ISC_TIME>(data)) / kTimeUnitsPerDay};
      case SQL_BOOLEAN: return static_cast<std::int64_t>(data[0] != 0);
      case SQL_BLOB: {
        // One event stands for the whole blob read. It is recorded before the read starts, with a
        // status that holds no error.
        ISC_STATUS_ARRAY none{};
        Trace(TTraceEvent::Kind::ReadBlob, none, {}, static_cast<int>(&var - out.Get()->sqlvar));
        return ReadBlob(Load<ISC_QUAD>(data));
      }
      default: return {};
    }
  }

  // Fills the input XSQLDA: each value in its own type, the server converts;
  // a text for a blob parameter is written into a new blob first.
  void Bind(const std::vector<const TVariant*>& values) {
    XSQLDA* da = in.Get();
    // Compared before the loop, so a wrong count raises before a blob is created or the descriptor
    // is indexed past its end.
    if (static_cast<int>(values.size()) != da->sqld)
      throw EDatabaseError("The statement has " + std::to_string(da->sqld) + " parameters, " +
                           std::to_string(values.size()) + " values were given");
    inData.assign(values.size(), {});
    inNull.assign(values.size(), 0);
    if (TStatementTrace::Active()) blobTexts.assign(values.size(), {});
    for (std::size_t i = 0; i < values.size(); ++i) {
      XSQLVAR& var = da->sqlvar[i];
      const TColumnInfo& described = inputs[i];
      const TVariant* value = values[i];
      std::vector<char>& bytes = inData[i];
      var.sqlind = &inNull[i];
      // The descriptor is reused, so a scale from the description or from an earlier TVarBCD may
      // still be there; a leftover -2 would turn the integer 500 into 5.00.
      var.sqlscale = 0;
      // Copies the value into the input's own buffer, so src may be a local such as flag or ts.
      // The extra zero byte gives even an empty value an address to point at and is not counted in
      // sqllen. Bit 0 of the type makes the server look at sqlind.
      auto put = [&](short type, const void* src, std::size_t len) {
        bytes.assign(static_cast<const char*>(src), static_cast<const char*>(src) + len);
        bytes.push_back(0);
        var.sqltype = static_cast<short>(type | 1);
        var.sqllen = static_cast<short>(len);
        var.sqldata = bytes.data();
      };
      // A null pointer and an empty variant both go as NULL. The indicator -1 decides that; the
      // empty text merely gives the descriptor a type and an address.
      if (!value || std::holds_alternative<std::monostate>(*value)) {
        put(SQL_TEXT, "", 0);
        var.sqlsubtype = kCharsetNone;
        inNull[i] = -1;
        continue;
      }
      // Tested ahead of the value's own type, because a blob parameter is sent as a blob id
      // whatever the variant holds; a number is turned into text first.
      if (described.type == ftMemo || described.type == ftBlob) {
        const std::string text = VariantToText(*value);
        const ISC_QUAD id = WriteBlob(text);
        put(SQL_BLOB, &id, sizeof id);
        if (TStatementTrace::Active()) blobTexts[i] = text;
        continue;
      }
      if (const auto* text = std::get_if<std::string>(value)) {
        // sqllen is a signed short, so 32767 is the greatest length it can express.
        if (text->size() > 32767) throw EDatabaseError("A text parameter is longer than 32767 bytes");
        // A text column takes the text in its own character set; other
        // targets read digits and dates, which need none.
        const short subtype = described.type == ftString ? inSubtype[i] : kCharsetNone;
        put(SQL_TEXT, text->data(), text->size());
        // Taken from inSubtype and not from the descriptor, where a NULL bound in an earlier
        // execution leaves kCharsetNone.
        var.sqlsubtype = subtype;
      } else if (const auto* i64 = std::get_if<std::int64_t>(value)) {
        if (described.type == ftBoolean) {
          const char flag = *i64 != 0;  // the server reads no number as a truth value
          put(SQL_BOOLEAN, &flag, 1);
        } else {
          put(SQL_INT64, i64, sizeof *i64);
        }
      } else if (const auto* dbl = std::get_if<double>(value)) {
        put(SQL_DOUBLE, dbl, sizeof *dbl);
      } else if (const auto* bcd = std::get_if<TVarBCD>(value)) {
        put(SQL_INT64, &bcd->unscaled, sizeof bcd->unscaled);
        // The reverse of ReadColumn: TVarBCD{1234, 2} goes as 1234 with sqlscale -2.
        var.sqlscale = static_cast<short>(-bcd->scale);
      } else if (const auto* dt = std::get_if<TVarDateTime>(value)) {
        const ISC_TIMESTAMP ts = ToServer(dt->value);
        put(SQL_TIMESTAMP, &ts, sizeof ts);
      }
    }
  }
};

IscStatement::IscStatement() : impl_(std::make_unique<Impl>()) {}

IscStatement::~IscStatement() {
  CloseCursor();
  Unprepare();
}

void IscStatement::Prepare(TIBDatabase& database, TIBTransaction& transaction,
                           const std::string& sql) {
  Impl& s = *impl_;
  // The same text on the same live attachment reuses the handle and only switches the transaction,
  // so callers can call Prepare before each execution without a server call.
  if (s.handle && s.database == &database && database.Connected() &&
      s.generation == database.Generation() && s.sql == sql) {
    s.transaction = &transaction;
    return;
  }
  // The old statement must go before database and generation are overwritten, since Free uses both
  // to decide whether its handle still belongs to the current attachment.
  Unprepare();
  if (!database.Connected()) throw EDatabaseError("Database not connected");
  if (!transaction.InTransaction()) throw EDatabaseError("Transaction not active");
  s.database = &database;
  s.transaction = &transaction;
  s.generation = database.Generation();

  ISC_STATUS_ARRAY status{};
  isc_dsql_allocate_statement(status, database.Handle(), &s.handle);
  s.Check(status);
  try {
    s.out.Resize(16);
    isc_dsql_prepare(status, transaction.Handle(), &s.handle, 0, sql.c_str(), SQL_DIALECT_V6,
                     s.out.Get());
    s.Check(status);
    // The prepare call has already described the outputs, so a second request is needed only for
    // more than 16 columns.
    if (s.out.Get()->sqld > s.out.Get()->sqln) s.Describe(s.out, false);
    s.in.Resize(16);
    s.Describe(s.in, true);
    s.type = s.StatementType();
  } catch (...) {
    s.Trace(TTraceEvent::Kind::Prepare, status, sql);
    // The handle is already allocated at this point; without the drop, the server would keep the
    // statement after a failed preparation.
    Unprepare();
    throw;
  }
  s.Trace(TTraceEvent::Kind::Prepare, status, sql);
  s.SetUpOutputs();
  s.inputs.clear();
  s.inSubtype.clear();
  for (int i = 0; i < s.in.Get()->sqld; ++i) {
    const XSQLVAR& var = s.in.Get()->sqlvar[i];
    // A "?" marker has no name of its own, so the name stays empty.
    s.inputs.push_back({std::string(), FieldTypeOf(var)});
    s.inSubtype.push_back(var.sqlsubtype);
  }
  // Stored last, so the reuse test at the top can match only a statement whose setup was
  // completed.
  s.sql = sql;
}

bool IscStatement::Prepared() const {
  return impl_->handle && impl_->database && impl_->database->Connected() &&
         impl_->database->Generation() == impl_->generation;
}

const std::string& IscStatement::Text() const { return impl_->sql; }

void IscStatement::Unprepare() noexcept {
  CloseCursor();
  impl_->Free(DSQL_drop);
  impl_->sql.clear();
  impl_->inputs.clear();
  impl_->outputs.clear();
}

const std::vector<TColumnInfo>& IscStatement::Inputs() const { return impl_->inputs; }
const std::vector<TColumnInfo>& IscStatement::Outputs() const { return impl_->outputs; }

bool IscStatement::IsSelect() const {
  return impl_->type == isc_info_sql_stmt_select ||
         impl_->type == isc_info_sql_stmt_select_for_upd;
}

bool IscStatement::IsExecProcedure() const {
  return impl_->type == isc_info_sql_stmt_exec_procedure;
}

void IscStatement::Execute(const std::vector<const TVariant*>& values,
                           std::vector<TVariant>* singleton) {
  Impl& s = *impl_;
  if (!Prepared()) throw EDatabaseError("Statement not prepared");
  // The server refuses to execute a statement whose cursor is still open, so one left from the
  // previous run is closed first.
  CloseCursor();
  s.Bind(values);
  ISC_STATUS_ARRAY status{};
  XSQLDA* in = s.in.Get()->sqld > 0 ? s.in.Get() : nullptr;
  // A procedure call delivers its one row with the execute call itself and opens no cursor.
  // Without a singleton the row stays in the output buffers unread.
  if (s.type == isc_info_sql_stmt_exec_procedure) {
    XSQLDA* out = s.out.Get()->sqld > 0 ? s.out.Get() : nullptr;
    isc_dsql_execute2(status, s.transaction->Handle(), &s.handle, SQLDA_VERSION1, in, out);
    if (TStatementTrace::Active()) s.Trace(TTraceEvent::Kind::Execute, status, {}, 1, s.TracedValues());
    s.Check(status);
    if (singleton) {
      singleton->clear();
      for (int i = 0; i < s.out.Get()->sqld; ++i)
        singleton->push_back(s.ReadColumn(s.out.Get()->sqlvar[i]));
    }
    return;
  }
  isc_dsql_execute(status, s.transaction->Handle(), &s.handle, SQLDA_VERSION1, in);
  if (TStatementTrace::Active()) s.Trace(TTraceEvent::Kind::Execute, status, {}, 0, s.TracedValues());
  s.Check(status);
  s.cursorOpen = IsSelect();
  // Reached only after Check has passed, so a failed DDL statement does not report a change.
  if (s.type == isc_info_sql_stmt_ddl) s.database->MetadataChanged();
}

bool IscStatement::Fetch(std::vector<TVariant>& row) {
  Impl& s = *impl_;
  if (!s.cursorOpen) return false;
  // After the connection closed, the handle's number may belong to a
  // statement of a later attachment.
  if (!Prepared()) {
    // Cleared before the throw, so a further Fetch returns false instead of raising again.
    s.cursorOpen = false;
    throw EDatabaseError("The connection of this cursor was closed");
  }
  ISC_STATUS_ARRAY status{};
  const ISC_STATUS rc = isc_dsql_fetch(status, &s.handle, SQLDA_VERSION1, s.out.Get());
  s.Trace(TTraceEvent::Kind::Fetch, status);
  // 100 is the library's code for the end of the rows; row then keeps what the previous Fetch put
  // there.
  if (rc == 100) return false;
  s.Check(status);
  row.clear();
  for (int i = 0; i < s.out.Get()->sqld; ++i) row.push_back(s.ReadColumn(s.out.Get()->sqlvar[i]));
  return true;
}

void IscStatement::CloseCursor() noexcept {
  if (!impl_->cursorOpen) return;
  // Cleared before the server is asked, so the cursor counts as closed whatever the answer is.
  impl_->cursorOpen = false;
  // The cursor may be gone with its transaction already; that is no failure.
  impl_->Free(DSQL_close);
}

}  // namespace keltrix

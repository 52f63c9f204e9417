// TIBQuery: an SQL statement with ":name" parameters on a transaction
// (borrowed; it and its database must outlive the query). A select opens
// as a data set; other statements run through ExecSQL. The query owns its
// parameter set; it prepares lazily, and again after its connection was
// closed and reopened, taking the statement of its text from the
// connection's keep when one is idle there and giving it back when its
// preparation drops (StatementKeep.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/DataSet.h"
#include "platform/db/Params.h"
#include "platform/db/SqlMarkers.h"
#include "platform/db/StatementKeep.h"
#include "platform/text/Strings.h"

namespace keltrix {

class TIBTransaction;

class TIBQuery : public TDataSet {
 public:
  // `transaction` may be null for a query that is only parsed for its
  // parameters; preparing it then raises EDatabaseError.
  explicit TIBQuery(TIBTransaction* transaction);
  ~TIBQuery() override;

  TIBTransaction* Transaction() const { return transaction_; }

  // Sets the SQL text: closes the query, drops its preparation and rebuilds
  // the parameters from the ":name" markers, keeping the values of names
  // that remain. Does not reach the server.
  void SetSQLText(std::string_view text);
  // The text as stored: its lines, each ended by CR LF.
  std::string SQLText() const { return sql_.Text(); }

  // The parameters; each marker binds the parameter of its name (without
  // regard to case) when the statement runs; a missing one raises
  // EDatabaseError "Parameter 'NAME' not found".
  TParams& Params() { return params_; }

  // Runs a statement that returns no rows; an empty text is refused
  // (EDatabaseError), server failures raise EIBError.
  void ExecSQL();
  // Prepares the text on the transaction's database unless it is prepared
  // there already; raises EDatabaseError for a missing or closed database,
  // a missing or inactive transaction or an empty text, EIBError for what
  // the server refuses.
  void Prepare();
  // Closes the query and drops its preparation, its statement going back
  // to the connection's keep; the text and the parameters stay. Never
  // throws.
  void Unprepare() noexcept;
  bool Prepared() const { return statement_.Prepared(); }

  TDataSource* DataSource = nullptr;  // borrowed link only

 protected:
  std::vector<std::unique_ptr<TField>> OpenCursor() override;
  bool FetchRow(std::vector<TVariant>& row) override;
  void CloseCursor() noexcept override;

 private:
  std::vector<const TVariant*> BindValues();

  TIBTransaction* transaction_;
  TStrings sql_;
  TSqlMarkers markers_;  // the text with "?" and the name of each marker
  TParams params_;
  TKeptStatement statement_;
  std::vector<TVariant> singleton_;  // the row of EXECUTE PROCEDURE, until read
  bool singletonPending_ = false;
};

}  // namespace keltrix

// TDataSet: the rows of an opened query, read forward and kept once read,
// so First and MoveBy can go back. Fields are described when the data set
// opens and carry the values of the current row. The data set owns its
// fields; a TField reference is valid until the data set closes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Params.h"

namespace keltrix {

class TField {
 public:
  TField(std::string name, TFieldType type) : name_(std::move(name)), type_(type) {}

  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  const TVariant& Value() const { return value_; }
  // Conversions as in Params.h: a null field reads "" or 0.
  std::string AsString() const { return VariantToText(value_, type_); }
  std::int64_t AsInteger() const { return VariantToInteger(value_); }
  double AsFloat() const { return VariantToFloat(value_); }
  TDateTime AsDateTime() const { return VariantToDateTime(value_); }

  void SetCurrentValue(TVariant value) { value_ = std::move(value); }

 private:
  std::string name_;
  TFieldType type_;
  TVariant value_;
};

class TDataSet {
 public:
  virtual ~TDataSet() = default;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // Opens and reads the first row; raises what the subclass raises. An open
  // data set is left as it is.
  void Open();
  // Closes and drops the rows; never throws.
  void Close() noexcept;
  bool Active() const { return active_; }

  // True when closed or without rows.
  bool IsEmpty() const { return !active_ || rows_.empty(); }
  // Eof: moved past the last row (at once for an empty data set).
  bool Eof() const { return eof_; }
  void First();
  void Next();
  // Moves by `distance` rows (negative goes back), stopping at the ends;
  // returns the rows actually moved.
  int MoveBy(int distance);
  // 1 for the first row; 0 when closed or empty.
  int RecNo() const;
  // Reads every remaining row now; the position stays.
  void FetchAll();

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // Position from 0; std::out_of_range past the end.
  TField& Fields(int index) { return *fields_.at(index); }
  // Without regard to case; nullptr when missing.
  TField* FindField(std::string_view name);
  // As FindField; a missing name raises EDatabaseError "Field 'NAME' not found".
  TField& FieldByName(std::string_view name);

  // A data set that reads one direction keeps no earlier rows: First and
  // MoveBy backwards are then refused.
  void SetUniDirectional(bool on) { uniDirectional_ = on; }
  bool UniDirectional() const { return uniDirectional_; }

 protected:
  TDataSet() = default;
  // Starts reading and describes the fields.
  virtual std::vector<std::unique_ptr<TField>> OpenCursor() = 0;
  // The next row, one value per field; false at the end.
  virtual bool FetchRow(std::vector<TVariant>& row) = 0;
  // Ends reading; never throws.
  virtual void CloseCursor() noexcept = 0;

 private:
  bool FetchOne();
  void ShowRow();

  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<std::vector<TVariant>> rows_;  // rows kept, the first is row base_
  int base_ = 1;     // record number of rows_[0]; earlier rows were dropped
  int recNo_ = 0;    // record number of the current row, 0 before any
  int rowsRead_ = 0;
  bool active_ = false;
  bool eof_ = true;
  bool allRead_ = false;
  bool uniDirectional_ = false;
};

// The source a visual control would read a data set through; kept only
// as a link.
struct TDataSource {
  TDataSet* DataSet = nullptr;
};

}  // namespace keltrix

// The importer's handlers on the walker's document events.
#include "import/ImportXML.h"

namespace keltrix {

void ConnectImportEvents(TLWXMLParser& Walker, TLWImport& Importer) {
  TLWImport* imp = &Importer;
  Walker.OnCorrespondent = [imp](TXMLRecord& Rec) { return imp->ImportCorrespondent(Rec); };
  Walker.OnDocument = [imp](int CorId, const std::string& SubDevName, TXMLRecord& DocFields) {
    return imp->ImportDocument(CorId, SubDevName, DocFields);
  };
  Walker.OnESOEDDocument = [imp](int CorId, const std::string& SubDevName, TXMLRecord& DocFields,
                                 const std::string& ServiceURI) {
    return imp->ImportESOEDDocument(CorId, SubDevName, DocFields, ServiceURI);
  };
  Walker.OnDocAttachment = [imp](int DocId, TXMLRecord& Rec, int OrgExportWay, int Position) {
    imp->ImportDocAttachment(DocId, Rec, OrgExportWay, Position);
  };
  Walker.OnResolution = [imp](int DocId, TXMLRecord& Rec) { return imp->ImportResolution(DocId, Rec); };
  Walker.OnResolutionAttachment = [imp](int DocId, int ResNum, TXMLRecord& Rec, int OrgExportWay, int Position) {
    imp->ImportResAttachment(DocId, ResNum, Rec, OrgExportWay, Position);
  };
  Walker.OnExtraCorrespondent = [imp](int DocId, TXMLRecord& Rec) { imp->ImportExtraCorrespondent(DocId, Rec); };
  Walker.OnPropsDetail = [imp](int DocId, TXMLRecord& Rec) { imp->ImportPropsDetail(DocId, Rec); };
}

}  // namespace keltrix

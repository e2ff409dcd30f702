// The two entry points of the HTML document parser library (libHtmlDocReader.so), for a host that loads it with
// dlopen: CreateParser gives a document manager (null when memory runs out); each Parse/ParseFile on it returns
// a results object (reach IParserResults with dynamic_cast; free it with delete); DeleteParser frees the manager
// (null is ignored). One manager serves one thread at a time; it may parse any number of documents.
#pragma once

class CParserBase;

extern "C" {
CParserBase* CreateParser();
void DeleteParser(CParserBase* parser);
}

using CreateParserFunction = CParserBase* (*)();
using DeleteParserFunction = void (*)(CParserBase*);

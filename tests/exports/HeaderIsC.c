/* The public header must stay plain C: this file compiles it as C11, checks
   the 32-bit record layout as a C host sees it, and calls each of the eight
   exports once through it. The engine runs here with an empty library and
   no display. */
#include "KovraEngine.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#if KOVRA_ABI_VERSION != 1
#error "unexpected interface version"
#endif

#if defined(__i386__)
_Static_assert(offsetof(TParentFilters, HasRawScript) == 8, "TParentFilters.HasRawScript");
_Static_assert(offsetof(TParentFilters, ParentUrl) == 12, "TParentFilters.ParentUrl");
_Static_assert(offsetof(TParentFilters, ExUrl) == 16, "TParentFilters.ExUrl");
_Static_assert(offsetof(TParentFilters, Allow) == 20, "TParentFilters.Allow");
_Static_assert(offsetof(TParentFilters, Filter) == 1040, "TParentFilters.Filter");
_Static_assert(offsetof(TParentFilters, ScriptId) == 2060, "TParentFilters.ScriptId");
_Static_assert(sizeof(TParentFilters) == 2064, "TParentFilters size");
_Static_assert(offsetof(TFilterCheck, Asked) == 4, "TFilterCheck.Asked");
_Static_assert(offsetof(TFilterCheck, ParentUrl) == 12, "TFilterCheck.ParentUrl");
_Static_assert(offsetof(TFilterCheck, ExUrl) == 16, "TFilterCheck.ExUrl");
_Static_assert(offsetof(TFilterCheck, Allow) == 20, "TFilterCheck.Allow");
_Static_assert(offsetof(TFilterCheck, Filter) == 24, "TFilterCheck.Filter");
_Static_assert(offsetof(TFilterCheck, ScriptId) == 28, "TFilterCheck.ScriptId");
_Static_assert(sizeof(TFilterCheck) == 32, "TFilterCheck size");
_Static_assert(offsetof(TRunRequest, PageUrl) == 20, "TRunRequest.PageUrl");
_Static_assert(sizeof(TRunRequest) == 24, "TRunRequest size");
_Static_assert(offsetof(TRunInfo, ResultToNewPage) == 1, "TRunInfo.ResultToNewPage");
_Static_assert(offsetof(TRunInfo, RequestId) == 4, "TRunInfo.RequestId");
_Static_assert(offsetof(TRunInfo, ReportCode) == 24, "TRunInfo.ReportCode");
_Static_assert(offsetof(TRunInfo, ReportData) == 28, "TRunInfo.ReportData");
_Static_assert(sizeof(TRunInfo) == 32, "TRunInfo size");
#endif

/* A host string in a caller-owned buffer: [refcount][length][bytes][NUL]. */
typedef struct HostText {
  char block[160];
} HostText;

static const char* MakeHostString(HostText* buffer, const char* text) {
  int32_t refcount = -1;
  int32_t length = (int32_t)strlen(text);
  memcpy(buffer->block, &refcount, 4);
  memcpy(buffer->block + 4, &length, 4);
  memcpy(buffer->block + 8, text, (size_t)length + 1);
  return buffer->block + 8;
}

static int failures = 0;

static void Expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "unexpected: %s\n", what);
    ++failures;
  }
}

static void KOVRA_REGCALL NoOptions(void* data, TRunInfo* info) {
  (void)data;
  (void)info;
}

int main(void) {
  HostText script_text, data_text, page_text, target_text;
  const char* script = MakeHostString(&script_text, "[script]result := result + '!';[/script]");
  const char* data = MakeHostString(&data_text, "hi");
  const char* page = MakeHostString(&page_text, "http://www.example.com.cn/news/1.html");
  const char* target = MakeHostString(&target_text, "http://ads.example.org/pop");

  char* result = NULL;
  ScriptDeData(&result, script, data);
  Expect(result != NULL && KovraHostStringLength(result) == 3 && strcmp(result, "hi!") == 0,
         "ScriptDeData result");
  KovraFreeHostString(result);

  const char* domain = NULL;
  SafeDeDomain(&domain, page);
  Expect(domain != NULL && strcmp(domain, "example.com.cn") == 0, "SafeDeDomain");

  /* An empty library: no script serves the page, no rules, no black list. */
  char* name = NULL;
  GetAutoScript_Name(&name, page);
  Expect(name == NULL, "GetAutoScript_Name with no scripts");

  TParentFilters filters;
  memset(&filters, 0, sizeof filters);
  filters.ParentUrl = page;
  GetFiltersFromParentUrl(&filters);
  Expect(filters.Found == 0 && filters.ExUrl == NULL, "GetFiltersFromParentUrl with no scripts");

  TFilterCheck check;
  memset(&check, 0, sizeof check);
  check.ParentUrl = page;
  Expect(isInFilters(target, &check, 0) == 0, "isInFilters without rules allows");
  Expect(isInBlacklist(target) == 0, "isInBlacklist with an empty list");

  /* With no display, ViewEditor shows nothing and returns. */
  ViewEditor(page, 0);

  /* A null request runs nothing and calls no callback. */
  RunScript(NULL, NULL, NoOptions, NULL);

  return failures == 0 ? 0 : 1;
}

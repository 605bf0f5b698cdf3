/* Grammar of the C subset read by exprvhdl.
 *
 * Every reduction prints its trace text (print_trace drops texts that begin
 * with "N") and builds the syntax tree of two-child nodes whose labels the
 * later passes look for. Ambiguities are resolved by shifting: an else
 * belongs to the nearest if, and an identifier followed by '*' or by another
 * identifier where a declaration may begin starts one of the declaration
 * forms that end in two ';'.
 */

%define api.prefix {ev}
%define api.pure full
%define api.token.prefix {TK_}
%define api.value.type {exprvhdl::TreeNode*}
%parse-param {exprvhdl::Generator& g}
%lex-param {exprvhdl::Generator& g}

%code requires {
#include "exprvhdl/exprvhdl.h"
}

%code {
#include <cstring>

/* The parse stack holds at most 200 states. The generated parser reports
   exhaustion as soon as its last slot is filled, so the stack gets one
   slot more than the states it may hold. */
#define YYINITDEPTH 201
#define YYMAXDEPTH 201

namespace {

int evlex(EVSTYPE* value, exprvhdl::Generator& g) {
  *value = nullptr;
  return g.next_token();
}

void everror(exprvhdl::Generator& g, const char* message) {
  /* Running out of parse stack is the only other failure the parser
     reports; it counts as an error of the parse. */
  if (std::strcmp(message, "memory exhausted") == 0) {
    g.report_stack_overflow();
  } else {
    g.report_syntax_error(message);
  }
  g.count_parse_error();
}

using exprvhdl::TreeNode;

inline void T(exprvhdl::Generator& g, const char* text) { g.print_trace(text); }

inline TreeNode* N(exprvhdl::Generator& g, TreeNode* l, TreeNode* r, const char* label) {
  return g.new_tree_node(l, r, label);
}

inline TreeNode* L(exprvhdl::Generator& g, const char* label) {
  return g.new_tree_node(nullptr, nullptr, label);
}

/* Leaf of a scanned identifier or constant: prints the prefix, the token
   text and a line end, and keeps the token text in the node. */
inline TreeNode* scanned_leaf(exprvhdl::Generator& g, const char* prefix, const char* label) {
  g.print_trace(prefix);
  g.print_trace(g.token_text());
  g.print_trace("\n");
  return g.new_tree_node(nullptr, nullptr, label, g.token_text());
}

}  // namespace
}

%token IDENTIFIER INTEGER_CONSTANT CHARACTER_CONSTANT FLOAT_CONSTANT STRING
%token TYPENAME ENUM_CONSTANT DDD
%token OROR ANDAND EQU NEQ LEQ GEQ SHL SHR ADDADD SUBSUB PTR
%token ADD_ASSIGN SUB_ASSIGN MUL_ASSIGN DIV_ASSIGN MOD_ASSIGN
%token SHL_ASSIGN SHR_ASSIGN AND_ASSIGN XOR_ASSIGN OR_ASSIGN
%token AUTO BREAK CASE CHAR CONST CONTINUE DEFAULT DO DOUBLE ELSE ENUM
%token EXTERN FLOAT FOR GOTO IF INT LONG REGISTER RETURN SHORT SIGNED
%token SIZEOF STATIC STRUCT SWITCH TYPEDEF UNION UNSIGNED VOID VOLATILE WHILE

%start translation_unit

/* The dangling else, the recovery through identifier_list's error rule and
   the identifier-led declaration forms are resolved by shifting. */
%expect 5

%%

translation_unit
  : external_declaration
      { T(g, "Top:translation_unit:external_declaration\n"); g.set_root($1); $$ = $1; }
  | translation_unit external_declaration
      { T(g, "Top:translation_unit:translation_unit external_declaration\n");
        g.set_root(N(g, $1, $2, "B:tran_unit ext_decl")); $$ = g.root(); }
  | error
      { T(g, "translation_unit:error\n"); $$ = $1; }
  ;

external_declaration
  : function_definition { $$ = $1; }
  | declaration { $$ = $1; }
  ;

function_definition
  : declaration_specifiers declarator declaration_list compound_statement
      { T(g, "Branch:function_definition:declaration_specifiers declarator declaration_list compound_statement\n");
        TreeNode* a = N(g, $3, $4, "B:decl_list comp_stat");
        a = N(g, $2, a, "B:decl decl_list comp_stat");
        $$ = N(g, $1, a, "B:decl_spec decl decl_list comp_stat"); }
  | declaration_specifiers declarator compound_statement
      { T(g, "Branch:function_definition:declaration_specifiers declarator compound_statement\n");
        TreeNode* a = N(g, $2, $3, "B:decl comp_stat");
        $$ = N(g, $1, a, "B:decl_spec decl comp_stat"); }
  | declarator declaration_list compound_statement
      { T(g, "Branch:function_definition:declarator declarator_list compound_statement\n");
        TreeNode* a = N(g, $2, $3, "B:decl_list comp_stat");
        $$ = N(g, $1, a, "B:decl decl_list comp_stat"); }
  | declarator compound_statement
      { T(g, "Branch:function_definition:declarator compound_statement\n");
        $$ = N(g, $1, $2, "B:decl comp_stat"); }
  | declaration_specifiers error compound_statement
      { T(g, "function_definition:declaration_specifiers error compound_statement\n"); $$ = $1; }
  | declarator error compound_statement
      { T(g, "function_definition:declarator error compound_statement\n"); $$ = $1; }
  ;

declaration
  : declaration_specifiers init_declarator_list ';'
      { T(g, "Branch:declaration:declaration_specifiers init_declarator_list\n");
        TreeNode* b = L(g, "S:END");
        TreeNode* a = N(g, $1, $2, "B:decl_spec init_decl_list");
        $$ = N(g, a, b, "S:Declaration"); }
  | declaration_specifiers { $$ = nullptr; } ';'
      { $$ = $1; }
  | identifier identifier_list ';'
      { T(g, "Branch:declaration:identifier identifier_list\n"); $$ = nullptr; }
    ';'
      { $$ = $1; }
  | identifier identifier '[' identifier ']' ';'
      { T(g, "Branch:declaration:identifier identifier [identifier]\n"); $$ = nullptr; }
    ';'
      { $$ = $1; }
  | identifier '*' identifier ';'
      { T(g, "Branch:declaration:identifier * identifier\n"); $$ = nullptr; }
    ';'
      { $$ = $1; }
  | declaration_specifiers error ';'
      { $$ = $1; yyerrok; }
  ;

declaration_list
  : declaration { $$ = $1; }
  | declaration_list declaration
      { T(g, "Branch:declaration_list:declaration_list declaration\n");
        $$ = N(g, $1, $2, "B:decl_list decl"); }
  ;

declaration_specifiers
  : storage_class_specifier { $$ = $1; }
  | storage_class_specifier declaration_specifiers
      { T(g, "Branch:declaration_specifiers: storage_class_specifier declaration_specifiers\n");
        $$ = N(g, $1, $2, "B:storage_class_decl_spec"); }
  | type_qualifier { $$ = $1; }
  | type_qualifier declaration_specifiers
      { T(g, "Branch:declaration_specifiers: type_qualifier declaration_specifiers\n");
        $$ = N(g, $1, $2, "B:type_qualifier_decl_spec"); }
  | type_specifier { $$ = $1; }
  | type_specifier declaration_specifiers
      { T(g, "Branch:declaration_specifiers: type_specifier declaration_specifiers\n");
        $$ = N(g, $1, $2, "type_spec_decl_spec"); }
  ;

storage_class_specifier
  : AUTO { T(g, "T:storage_class_specifier:Auto\n"); $$ = L(g, "T:Auto"); }
  | EXTERN { T(g, "T:storage_class_specifier:Extern\n"); $$ = L(g, "T:Extern"); }
  | REGISTER { T(g, "T:storage_class_specifier:Register\n"); $$ = L(g, "T:Register"); }
  | STATIC { T(g, "T:storage_class_specifier:Static\n"); $$ = L(g, "T:Static"); }
  | TYPEDEF { T(g, "T:storage_class_specifier:Typedef\n"); $$ = L(g, "T:Typedef"); }
  ;

type_specifier
  : CHAR { T(g, "T:type_specifier:Char\n"); $$ = L(g, "T:Type_Char"); }
  | DOUBLE { T(g, "T:type_specifier:Double\n"); $$ = L(g, "T:Type_Double"); }
  | FLOAT { T(g, "T:type_specifier:Float\n"); $$ = L(g, "T:Type_Float"); }
  | INT { T(g, "T:type_specifier:Int\n"); $$ = L(g, "T:Type_Int"); }
  | LONG { T(g, "T:type_specifier:Long\n"); $$ = L(g, "T:Type_Long"); }
  | SHORT { T(g, "T:type_specifier:Short\n"); $$ = L(g, "T:Type_Short"); }
  | SIGNED { T(g, "T:type_specifier:Signed\n"); $$ = L(g, "Type_Signed"); }
  | UNSIGNED { T(g, "T:type_specifier:Unsigned\n"); $$ = L(g, "T:Type_Unsigned"); }
  | VOID { T(g, "T:type_specifier:Void\n"); $$ = L(g, "T;Type_Void"); }
  | typedef_name { T(g, "T:type_specifier:typedef_name\n"); $$ = L(g, "T:Typedef_Name"); }
  | enum_specifier { T(g, "T:type_specifier:enum_specifier\n"); $$ = L(g, "TYPE_ENUM_SPECIFIER"); }
  | struct_or_union_specifier
      { T(g, "T:type_specifier:struct_or_union_specifier\n"); $$ = L(g, "TYPE_STRUCTORUNION"); }
  ;

type_qualifier
  : CONST { T(g, "T:type_qualifier:Const\n"); $$ = L(g, "T:Const"); }
  | VOLATILE { T(g, "T:type_qualifier:Volatile\n"); $$ = L(g, "T:Volatile"); }
  ;

struct_or_union_specifier
  : struct_or_union identifier '{' struct_declaration_list '}'
      { T(g, "struct_or_union_specifier:struct_or_union identifier {struct_declaration_list}\n"); $$ = $1; }
  | struct_or_union '{' struct_declaration_list '}'
      { T(g, "struct_or_union_specifier:struct_or_union {struct_declaration_list}\n"); $$ = $1; }
  | struct_or_union identifier
      { T(g, "struct_or_union_specifier:struct_or_union identifier\n"); $$ = $1; }
  ;

struct_or_union
  : STRUCT { T(g, "struct_or_union:Struct\n"); $$ = $1; }
  | UNION { T(g, "struct_or_union:Union\n"); $$ = $1; }
  ;

struct_declaration_list
  : struct_declaration { T(g, "struct_declarator_list:struct_declarator\n"); $$ = $1; }
  | struct_declaration_list struct_declaration
      { T(g, "struct_declarator_list:struct_declarator_list, struct_declarator\n"); $$ = $1; }
  ;

init_declarator_list
  : init_declarator { $$ = $1; }
  | init_declarator_list ',' init_declarator
      { T(g, "Branch:init_declarator_list:init_declarator_list,init_declarator\n");
        $$ = N(g, $1, $3, "B:init_decl_list,init_decl"); }
  ;

init_declarator
  : declarator { $$ = $1; }
  | declarator '=' initializer
      { T(g, "Branch:init_declarator_list:declarator = initializer\n");
        TreeNode* a = N(g, $3, nullptr, "B:decl=init");
        $$ = N(g, $1, a, ""); }
  ;

struct_declaration
  : specifier_qualifier_list struct_declarator_list ';'
      { T(g, "struct_declaration: specifier_qualifier_list struct_declarator_list\n"); $$ = $1; }
  | error ';'
      { $$ = $1; yyerrok; }
  ;

specifier_qualifier_list
  : type_specifier specifier_qualifier_list
      { T(g, "specifier_qualifier_list:type_specifier specifier_qualifier_list\n"); $$ = $1; }
  | type_qualifier specifier_qualifier_list
      { T(g, "specifier_qualifier_list:type_qualifier specifier_qualifier_list\n"); $$ = $1; }
  | type_specifier { T(g, "specifier_qualifier_list:type_specifier\n"); $$ = $1; }
  | type_qualifier { T(g, "specifier_qualifier_list:type_qualifier\n"); $$ = $1; }
  ;

struct_declarator_list
  : struct_declarator { T(g, "struct_declarator_list:struct_declarator\n"); $$ = $1; }
  | struct_declarator_list ',' struct_declarator
      { T(g, "struct_declarator_list:struct_declarator_list,struct_declarator\n"); $$ = $1; }
  ;

struct_declarator
  : declarator { T(g, "struct_declarator:declarator\n"); $$ = $1; }
  | declarator ':' constant_expression
      { T(g, "struct_declarator:declarator:constant_expression\n"); $$ = $1; }
  | ':' constant_expression
      { T(g, "struct_declarator:constant_expression\n"); $$ = $1; }
  ;

enum_specifier
  : ENUM identifier '{' enumerator_list '}'
      { T(g, "enum_specifier:Enum identifier {enumerator_list}\n"); $$ = $1; }
  | ENUM '{' enumerator_list '}'
      { T(g, "enum_specifier:Enum {enumerator_list}\n"); $$ = $1; }
  | ENUM identifier
      { T(g, "enum_specifier:Enum identifier\n"); $$ = $1; }
  ;

enumerator_list
  : enumerator { T(g, "enumerator_list:enumerator\n"); $$ = $1; }
  | enumerator_list ',' enumerator
      { T(g, "enumerator_list:enumerator_list,enumerator\n"); $$ = $1; }
  ;

enumerator
  : identifier { T(g, "enumerator:identifier\n"); $$ = $1; }
  | identifier '=' constant_expression
      { T(g, "enumerator:identifier = constant_expression\n"); $$ = $1; }
  | error { T(g, "enumerator:error\n"); $$ = $1; }
  ;

declarator
  : pointer direct_declarator
      { T(g, "Branch:declarator:pointer direct_declarator\n");
        $$ = N(g, $1, $2, "B:pointer direct_decl"); }
  | direct_declarator { $$ = $1; }
  ;

direct_declarator
  : identifier { $$ = $1; }
  | '(' declarator ')'
      { T(g, "Branch:direct_declarator:(declarator)\n");
        $$ = N(g, $2, nullptr, "B:(direct_decl)"); }
  | direct_declarator '[' constant_expression ']'
      { T(g, "Branch:direct_declarator:direct_declarator [constant_expression]\n");
        $$ = N(g, $1, $3, "B:direct_decl[const_exp]"); }
  | direct_declarator '[' ']'
      { T(g, "Branch:direct_declarator:direct_declarator []\n");
        $$ = N(g, $1, nullptr, "B:direct_decl[]"); }
  | direct_declarator '(' parameter_type_list ')'
      { T(g, "Branch:direct_declarator:direct_declarator (parameter_type_list)\n");
        $$ = N(g, $1, $3, "B:direct_decl(parm_type_list)"); }
  | direct_declarator '(' identifier_list ')'
      { T(g, "Branch:direct_declarator:direct_declarator (identifier_list)\n");
        $$ = N(g, $1, $3, "B:direct_decl(id_list)"); }
  | direct_declarator '(' ')'
      { T(g, "Branch:direct_declarator:direct_declarator ()\n");
        $$ = N(g, $1, nullptr, "B:direct_decl()"); }
  ;

pointer
  : '*' type_qualifier_list
      { T(g, "Branch:pointer: * type_qualifier_list\n"); $$ = N(g, $2, nullptr, "B:*type_q_list"); }
  | '*'
      { T(g, "T:pointer: *\n"); $$ = L(g, "B:*"); }
  | '*' type_qualifier_list pointer
      { T(g, "Branch:pointer: * type_qualifier_list pointer\n");
        $$ = N(g, $2, $3, "B:* type_q_list pointer"); }
  | '*' pointer
      { T(g, "Branch:pointer: * pointer\n"); $$ = N(g, $2, nullptr, "B:* pointer"); }
  ;

type_qualifier_list
  : type_qualifier { $$ = $1; }
  | type_qualifier_list type_qualifier
      { T(g, "Branch:type_qualifier_list:type_qualifier_list type_qualifier\n");
        $$ = N(g, $1, $2, "B:type_q_list type_q"); }
  ;

parameter_type_list
  : parameter_list { $$ = $1; }
  | parameter_list ',' DDD
      { T(g, "Branch:parameter_type_list:parameter_list, DDD\n");
        $$ = N(g, $1, nullptr, "B:parm_list,DDD"); }
  ;

parameter_list
  : parameter_declaration { $$ = $1; }
  | parameter_list ',' parameter_declaration
      { T(g, "Branch:parameter_list:parameter_list, parameter_declaration\n");
        $$ = N(g, $1, $3, "B:parm_list,parm_decl"); }
  ;

parameter_declaration
  : declaration_specifiers declarator
      { T(g, "Branch:parameter_declaration:declaration_specifiers declarator\n");
        $$ = N(g, $1, $2, "B:decl_spec_decl"); }
  | declaration_specifiers abstract_declarator
      { T(g, "Branch:parameter_declaration:declaration_specifiers abstract_declarator\n");
        $$ = N(g, $1, $2, "B:decl_spec_abs_decl"); }
  | declaration_specifiers { $$ = $1; }
  | declaration_specifiers error
      { T(g, "parameter_declaration:declaration_specifiers error\n"); $$ = $1; }
  ;

identifier_list
  : identifier { $$ = $1; }
  | identifier_list ',' identifier
      { T(g, "Branch:identifier_list:identifier_list,identifier\n"); $$ = N(g, $1, $3, "id_list,id"); }
  | error { T(g, "identifier_list:error\n"); $$ = $1; }
  ;

initializer
  : assignment_expression
      { TreeNode* a = L(g, "T:end_expr"); $$ = N(g, $1, a, "T:start_expr"); }
  | '{' initializer_list '}'
      { T(g, "Branch:Linitializer:{initializer_list}\n"); $$ = N(g, $2, nullptr, "B:{init_list}"); }
  | '{' initializer_list ',' '}'
      { T(g, "Branch:initializer:{initializer_list,}\n"); $$ = N(g, $2, nullptr, "B:{init_list,}"); }
  ;

initializer_list
  : initializer { $$ = $1; }
  | initializer_list ',' initializer
      { T(g, "Branch:initializer_list:initializer_list,initializer\n");
        $$ = N(g, $1, $3, "B:init_list,init_list"); }
  | error { T(g, "initializer_list:error\n"); $$ = $1; }
  ;

type_name
  : specifier_qualifier_list abstract_declarator
      { T(g, "type_name:specifier_qualifier_list abstract_declarator\n"); $$ = $1; }
  | specifier_qualifier_list
      { T(g, "type_name:specifier_qualifier_list\n"); $$ = $1; }
  ;

abstract_declarator
  : pointer { T(g, "abstract_declarator:pointer\n"); $$ = $1; }
  | pointer direct_abstract_declarator
      { T(g, "abstract_declarator:pointer direct_abstract_declarator\n"); $$ = $1; }
  | direct_abstract_declarator
      { T(g, "abstract_declarator:direct_abstract_declarator\n"); $$ = $1; }
  ;

direct_abstract_declarator
  : '(' abstract_declarator ')'
      { T(g, "direct_abstract_declarator:(abstract_declarator)\n"); $$ = $1; }
  | direct_abstract_declarator '[' constant_expression ']'
      { T(g, "direct_abstract_declarator:direct_abstract_declarator[constant_expression]\n"); $$ = $1; }
  | direct_abstract_declarator '[' ']'
      { T(g, "direct_abstract_declarator:direct_abstract_declarator[]\n"); $$ = $1; }
  | '[' constant_expression ']'
      { T(g, "direct_abstract_declarator:[constant_expression]\n"); $$ = $1; }
  | '[' ']'
      { T(g, "direct_abstract_declarator:[]\n"); $$ = $1; }
  | direct_abstract_declarator '(' parameter_type_list ')'
      { T(g, "direct_abstract_declarator:direct_abstract_declarator(parameter_type_list)\n"); $$ = $1; }
  | direct_abstract_declarator '(' ')'
      { T(g, "direct_abstract_declarator:direct_abstract_declarator()\n"); $$ = $1; }
  | '(' parameter_type_list ')'
      { T(g, "direct_abstract_declarator:(parameter_type_list)\n"); $$ = $1; }
  | '(' ')'
      { T(g, "direct_abstract_declarator:()\n"); $$ = $1; }
  ;

typedef_name
  : TYPENAME { T(g, "Branch:typedef_name:TYPENAME\n"); $$ = L(g, "B:Typedef"); }
  ;

statement
  : labeled_statement { $$ = $1; }
  | expression_statement { $$ = $1; }
  | compound_statement { $$ = $1; }
  | selection_statement { $$ = $1; }
  | iteration_statement { $$ = $1; }
  | jump_statement { $$ = $1; }
  | error ';' { $$ = $1; yyerrok; }
  ;

labeled_statement
  : identifier ':' statement
      { T(g, "Branch:labeled_statement:identifier:statement\n"); $$ = N(g, $1, $3, "B:ID:statement"); }
  | CASE constant_expression ':' statement
      { T(g, "Branch:labeled_statement:Case constant_expression : statement\n");
        $$ = N(g, $2, $4, "B:case_expression:statement"); }
  | DEFAULT ':' statement
      { T(g, "Branch:labeled_statement:Default : statement\n");
        $$ = N(g, $3, nullptr, "B:default:statement"); }
  ;

expression_statement
  : expression ';'
      { TreeNode* a = L(g, "T:end_expr_stat"); $$ = N(g, $1, a, "T:start_expr_stat"); }
  | ';'
      { T(g, "T:expression_statement:\n"); $$ = L(g, ""); }
  ;

compound_statement
  : '{' declaration_list statement_list '}'
      { T(g, "Branch:compound_statement:declaration_list statement_list\n");
        TreeNode* a = L(g, "}");
        a = N(g, $3, a, "");
        a = N(g, $2, a, "");
        TreeNode* b = L(g, "{");
        $$ = N(g, b, a, "B:{decl_list,statement_list}"); }
  | '{' declaration_list '}'
      { T(g, "Branch:compound_statement:{declaration_list}\n");
        TreeNode* a = L(g, "}");
        a = N(g, $2, a, "");
        TreeNode* b = L(g, "{");
        $$ = N(g, b, a, "B:{decl_list}"); }
  | '{' statement_list '}'
      { T(g, "Branch:compound_statement:{statement_list}\n");
        TreeNode* a = L(g, "}");
        a = N(g, $2, a, "");
        TreeNode* b = L(g, "{");
        $$ = N(g, b, a, "B:{statement_list}"); }
  | '{' '}'
      { T(g, "T:compound_statement:{}\n"); $$ = L(g, "T:{}"); }
  ;

statement_list
  : statement { $$ = $1; }
  | statement_list statement
      { T(g, "Branch:statement_list:statement_list statement\n"); $$ = N(g, $1, $2, "B:statement_list"); }
  ;

selection_statement
  : IF '(' expression ')' statement
      { T(g, "selection_statement:If (expression) statement\n"); $$ = $1; }
  | IF '(' expression ')' statement ELSE statement
      { T(g, "selection_statement:If (expression) statement Else statement\n"); $$ = $1; }
  | SWITCH '(' expression ')' statement
      { T(g, "selection_statement:Switch (expression) statement\n"); $$ = $1; }
  ;

iteration_statement
  : WHILE '(' expression ')' statement
      { T(g, "iteration_statement:While (expression) statement\n"); $$ = $1; }
  | DO statement WHILE '(' expression ')' ';'
      { T(g, "iteration_statement:Do statement While (expression)\n"); $$ = $1; }
  | FOR '(' expression ';' expression ';' expression ')' statement
      { T(g, "iteration_statement:for expression;expression;expression statement)\n"); $$ = $1; }
  | FOR '(' expression ';' expression ';' ')' statement
      { T(g, "iteration_statement:for expression;expression; statement)\n"); $$ = $1; }
  | FOR '(' expression ';' ';' expression ')' statement
      { T(g, "iteration_statement:for expression;;expression statement)\n"); $$ = $1; }
  | FOR '(' expression ';' ';' ')' statement
      { T(g, "iteration_statement:for expression;; statement)\n"); $$ = $1; }
  | FOR '(' ';' expression ';' expression ')' statement
      { T(g, "iteration_statement:for ;expression;expression statement)\n"); $$ = $1; }
  | FOR '(' ';' expression ';' ')' statement
      { T(g, "iteration_statement:for ;expression; statement)\n"); $$ = $1; }
  | FOR '(' ';' ';' expression ')' statement
      { T(g, "iteration_statement:for ;;expression statement)\n"); $$ = $1; }
  | FOR '(' ';' ';' ')' statement
      { T(g, "iteration_statement:for ;; statement)\n"); $$ = $1; }
  | FOR '(' error ')' statement
      { T(g, "iteration_statement:for error statement)\n"); $$ = $1; }
  ;

jump_statement
  : GOTO identifier ';'
      { T(g, "Branch:jump_statement:Goto identifier\n"); $$ = N(g, $2, nullptr, "B:Goto"); }
  | CONTINUE ';'
      { T(g, "T:jump_statement:Continue\n"); $$ = L(g, "T:Continue"); }
  | BREAK ';'
      { T(g, "T:jump_statement:Break\n"); $$ = L(g, "T:Break"); }
  | RETURN expression ';'
      { T(g, "B:jump_statement:Return expression\n"); $$ = N(g, $2, nullptr, "B:Return_expression"); }
  | RETURN ';'
      { T(g, "T:jump_statement:Return\n"); $$ = L(g, "B:Return"); }
  ;

expression
  : assignment_expression { $$ = $1; }
  | expression ',' assignment_expression
      { T(g, "Branch:expression:expression , assignment_expression\n");
        $$ = N(g, $1, $3, "B:expression,expression"); }
  | expression error assignment_expression
      { T(g, "Branch:expression:expression error assignment_expression\n"); $$ = $1; }
  ;

assignment_expression
  : conditional_expression { $$ = $1; }
  | unary_expression assignment_operator assignment_expression
      { T(g, "Branch:assignment_expression:unary_expression assignment_operator assignment_expression\n");
        TreeNode* a = N(g, $2, $3, "B:=expression");
        $$ = N(g, $1, a, "B:assignment_expression"); }
  ;

assignment_operator
  : '=' { T(g, "T:assignment_operator:=\n"); $$ = L(g, "T:="); }
  | MUL_ASSIGN { T(g, "T:assignment_operator:*=\n"); $$ = L(g, "T:*="); }
  | DIV_ASSIGN { T(g, "T:assignment_operator:/=\n"); $$ = L(g, "T:/="); }
  | MOD_ASSIGN { T(g, "T:assignment_operator:%=\n"); $$ = L(g, "T:%="); }
  | ADD_ASSIGN { T(g, "T:assignment_operator:+=\n"); $$ = L(g, "T:+="); }
  | SUB_ASSIGN { T(g, "T:assignment_operator:-=\n"); $$ = L(g, "T:-="); }
  | SHL_ASSIGN { T(g, "T:assignment_operator:<<=\n"); $$ = L(g, "T:<<="); }
  | SHR_ASSIGN { T(g, "T:assignment_operator:>>=\n"); $$ = L(g, "T:>>="); }
  | AND_ASSIGN { T(g, "T:assignment_operator:&=\n"); $$ = L(g, "T:&="); }
  | OR_ASSIGN { T(g, "T:assignment_operator:|=\n"); $$ = L(g, "T:|="); }
  | XOR_ASSIGN { T(g, "T:assignment_operator:=^\n"); $$ = L(g, "T:^="); }
  ;

conditional_expression
  : logical_or_expression { $$ = $1; }
  | logical_or_expression '?' expression ':' conditional_expression
      { T(g, "Branch:conditional_expression:logical_or_expression ? expression:conditinal_expression\n");
        TreeNode* a = N(g, $3, $5, "OP:??");
        $$ = N(g, $1, a, "OP:?"); }
  ;

constant_expression
  : conditional_expression { $$ = $1; }
  ;

logical_or_expression
  : logical_and_expression { $$ = $1; }
  | logical_or_expression OROR logical_and_expression
      { T(g, "Branch:logical_or_expression:logical_or_expression OROR logical_and_expression\n");
        $$ = N(g, $1, $3, "OP:a||b"); }
  ;

logical_and_expression
  : inclusive_or_expression { $$ = $1; }
  | logical_and_expression ANDAND inclusive_or_expression
      { T(g, "Branch:logical_and_expression:logical_and_expression ANDAND inclusive_or_expression\n");
        $$ = N(g, $1, $3, "OP:a&&b"); }
  ;

inclusive_or_expression
  : exclusive_or_expression { $$ = $1; }
  | inclusive_or_expression '|' exclusive_or_expression
      { T(g, "Branch:inclusive_or_expression:inclusive_or_expression exclusive_or_expression\n");
        $$ = N(g, $1, $3, "OP:a|b"); }
  ;

exclusive_or_expression
  : and_expression { $$ = $1; }
  | exclusive_or_expression '^' and_expression
      { T(g, "Branch:exclusive_or_expression:exclusive_or_expression ^ and_expression\n");
        $$ = N(g, $1, $3, "OP:a^b"); }
  ;

and_expression
  : equality_expression { $$ = $1; }
  | and_expression '&' equality_expression
      { T(g, "Branch:and_expression:and_expression & equality_expression\n");
        $$ = N(g, $1, $3, "OP:a&b"); }
  ;

equality_expression
  : relational_expression { $$ = $1; }
  | equality_expression EQU relational_expression
      { T(g, "Branch:equality_expression:equality_expression EQU relational_expression\n");
        $$ = N(g, $1, $3, "OP:a==b"); }
  | equality_expression NEQ relational_expression
      { T(g, "Branch:equality_expression:equality_expression NEQ relational_expression\n");
        $$ = N(g, $1, $3, "OP:a!=b"); }
  ;

relational_expression
  : shift_expression { $$ = $1; }
  | relational_expression '<' shift_expression
      { T(g, "Branch:relational_expression:relational_expression < shift_expression\n");
        $$ = N(g, $1, $3, "OP:a<b"); }
  | relational_expression '>' shift_expression
      { T(g, "Branch:relational_expression:relational_expression > shift_expression\n");
        $$ = N(g, $1, $3, "OP:a>b"); }
  | relational_expression LEQ shift_expression
      { T(g, "Branch:relational_expression:relational_expression LEQ shift_expression\n");
        $$ = N(g, $1, $3, "OP:a<=b"); }
  | relational_expression GEQ shift_expression
      { T(g, "Branch:relational_expression:relational_expression GEQ shift_expression\n");
        $$ = N(g, $1, $3, "OP:a>=b"); }
  ;

shift_expression
  : additive_expression { $$ = $1; }
  | shift_expression SHL additive_expression
      { T(g, "Branch:shift_expression:shift_expression SHL additive_expression\n");
        $$ = N(g, $3, $1, "OP:<<"); }
  | shift_expression SHR additive_expression
      { T(g, "Branch:shift_expression:shift_expression SHR additive_expression\n");
        $$ = N(g, $3, $1, "OP:>>"); }
  ;

additive_expression
  : multiplicative_expression { $$ = $1; }
  | additive_expression '+' multiplicative_expression
      { T(g, "Branch:additive_expression:additive_expression + multiplicative_expression\n");
        $$ = N(g, $3, $1, "OP:+"); }
  | additive_expression '-' multiplicative_expression
      { T(g, "Branch:additive_expression:additive_expression - multiplicative_expression\n");
        $$ = N(g, $3, $1, "OP:-"); }
  ;

multiplicative_expression
  : cast_expression { $$ = $1; }
  | multiplicative_expression '*' cast_expression
      { T(g, "Branch:multiplicative_expression:multiplicative_expression * cast_expression\n");
        $$ = N(g, $3, $1, "OP:*"); }
  | multiplicative_expression '/' cast_expression
      { T(g, "Branch:multiplicative_expression:multiplicative_expression / cast_expression\n");
        $$ = N(g, $3, $1, "OP:/"); }
  | multiplicative_expression '%' cast_expression
      { T(g, "Branch:multiplicative_expression:multiplicative_expression % cast_expression\n");
        $$ = N(g, $3, $1, "OP:%"); }
  ;

cast_expression
  : unary_expression { $$ = $1; }
  | '(' type_name ')' cast_expression
      { T(g, "Branch:cast_expression:(type_name )cast_expression\n"); $$ = N(g, $2, $4, "OP:cast"); }
  ;

unary_expression
  : postfix_expression { $$ = $1; }
  | ADDADD unary_expression
      { T(g, "Branch:unary_expression:ADDADD unary_expression\n"); $$ = N(g, $2, nullptr, "OP:++a"); }
  | SUBSUB unary_expression
      { T(g, "unary_expression:SUBSUB unary_expression\n"); $$ = N(g, $2, nullptr, "OP:--a"); }
  | unary_operator cast_expression
      { T(g, "unary_expression:unaryoperator castexpression\n");
        $$ = N(g, $1, $2, "OP:unaryoperator castexpression"); }
  | SIZEOF unary_expression
      { T(g, "unary_expression:Sizeof unary_expression\n"); $$ = N(g, $2, nullptr, "OP:Sizeof expression"); }
  | SIZEOF '(' type_name ')'
      { T(g, "unary_expression:Sizeof(typename)\n"); $$ = N(g, $3, nullptr, "OP:Sizeof(a)"); }
  ;

unary_operator
  : '&' { T(g, "unary_operator:&\n"); $$ = L(g, "UOP:&"); }
  | '*' { T(g, "unary_operator:*\n"); $$ = L(g, "UOP:*"); }
  | '+' { T(g, "unary_operator:+\n"); $$ = L(g, "UOP:+"); }
  | '-' { T(g, "unary_operator:-\n"); $$ = L(g, "UOP:-"); }
  | '~' { T(g, "unary_operator:~\n"); $$ = L(g, "UOP:~"); }
  | '!' { T(g, "unary_operator:!\n"); $$ = L(g, "UOP:!"); }
  ;

postfix_expression
  : primary_expression { $$ = $1; }
  | postfix_expression '[' expression ']'
      { T(g, "Branch:postfix_expression:postfix_expression[expression]\n");
        $$ = N(g, $1, $3, "B:postfix_expression[expression]"); }
  | postfix_expression '(' argument_expression_list ')'
      { T(g, "Branch:postfix_expression:postfix_expression(argument_expression_list)\n");
        $$ = N(g, $1, $3, "B:postfix_expression(argument_expression_list)"); }
  | postfix_expression '(' ')'
      { T(g, "Branch:postfix_expression:postfix_expression()\n");
        $$ = N(g, $1, nullptr, "B:postfix_expression()"); }
  | postfix_expression '.' identifier
      { T(g, "Branch:postfix_expression:postfix_expression.identifier\n");
        $$ = N(g, $1, $3, "B:postfix_expression.identifier"); }
  | postfix_expression PTR identifier
      { T(g, "Branch:postfix_expression:postfix_expression PTR identifier\n");
        $$ = N(g, $1, $3, "B:postfix_expressionPTRidentifier"); }
  | postfix_expression ADDADD
      { T(g, "Branch:postfix_expression:postfix_expression ADDADD\n");
        $$ = N(g, $1, nullptr, "B:postfix_expression++"); }
  | postfix_expression SUBSUB
      { T(g, "Branch:postfix_expression:postfix_expression SUBSUB\n");
        $$ = N(g, $1, nullptr, "B:postfix_expression--"); }
  ;

primary_expression
  : identifier { $$ = $1; }
  | constant { $$ = $1; }
  | string { $$ = $1; }
  | '(' expression ')' { $$ = $2; }
  ;

argument_expression_list
  : assignment_expression { $$ = $1; }
  | argument_expression_list ',' assignment_expression
      { T(g, "Branch:argument_expression_list,assignment_expression\n");
        $$ = g.new_tree_node($1, $3, "B:argument_expression_list,assignment_expression",
                             g.token_text()); }
  ;

constant
  : INTEGER_CONSTANT { $$ = scanned_leaf(g, "INTEGER CONSTANT ", "T:INTEGER_CONSTANT"); }
  | CHARACTER_CONSTANT { $$ = scanned_leaf(g, "CHAR CONSTANT ", "T:CHARACTER_CONSTANT"); }
  | FLOAT_CONSTANT { $$ = scanned_leaf(g, "FLOAT CONSTANT ", "T:FLOAT_CONSTANT"); }
  | ENUM_CONSTANT { $$ = scanned_leaf(g, "ENUM CONSTANT ", "T:ENUM_CONSTANT"); }
  ;

identifier
  : IDENTIFIER { $$ = scanned_leaf(g, "ID ", "T:IDENTIFIER"); }
  ;

string
  : STRING { $$ = $1; }
  ;

%%

namespace exprvhdl {

int Generator::parse_source() {
  /* The parser reports running out of stack with a result of its own; the
     caller only tells accepted (0) from given up (1). */
  return evparse(*this) == 0 ? 0 : 1;
}

}  // namespace exprvhdl

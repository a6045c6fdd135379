/*
 * Writes a network as an XML CSML project and checks beforehand whether it can be written.
 * VLK_CSML_write_fp binds the writer options into an Options record and checks the edge mode and
 * every node and edge before the header is written. It then writes the entities e1 to eN, the
 * edges as facts f1 to fE or as processes p1 to pE (each with the connectors c(2k+1) and c(2k+2)),
 * the network's CSML objects as the facts that follow, and two optional place-holder facts.
 * csml_write_problem and judge_csml_write_options run the same binding and checks without writing.
 * The help prints the same option table.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "VLK_ArgDef.h"
#include "VLK_CSML.h"
#include "VLK_IO.h"
#include "VLK_Object.h"
#include "VLK_Str.h"
#include "VLK_Type.h"
#include "velkcom.h"
#include "vlk_data_read.h"
#include "vlk_fatal.h"
#include "vlk_io_options.h"
#include "vlk_net_text.h"
#include "vlk_option_help.h"
#include "vlk_xml_text.h"

namespace {

using StrMatrixPtr = vlk::Owned<VLK_StrMatrix, VLK_StrMatrix_delete>;

using vlk::or_empty;
// Any nonzero flag writes "true"; used for the visible attributes of entities and facts.
const char* truth(int flag) { return flag != 0 ? "true" : "false"; }

// s as the text of an attribute value.
void put_text(FILE* fp, const char* s) {
  // A null text writes nothing, so the quotes the caller has already written give an empty value;
  // any other text goes through vlk::xml::put_attribute.
  if (s != nullptr) vlk::xml::put_attribute(fp, s);
}

// The defaults hold when an option is absent: no probe key, no alias table, key column 0, new
// column 1, edges as facts, names and properties shown, no place holders.
struct Options {
  std::optional<std::string> probe;
  std::optional<std::string> alias;
  int alias_keycol = 0;
  int alias_newcol = 1;
  // Starts as "fact"; if the binding leaves it unset, the writer takes the mode as empty and
  // refuses it.
  std::optional<std::string> edge{"fact"};
  int show_name = 1;
  int show_property = 1;
  int place_holder = 0;
};

// The writer's options over *o; the help prints the same rows.
auto option_table(Options* o) {
  // The table ends with arg_end, so table.data() can be passed as a terminated list. Each row
  // points into *o, so the table is usable only while *o lives.
  return std::to_array<VLK_ArgDef>({
      vlk::arg_call3("probe", vlk::bind_last_string, &o->probe),
      vlk::arg_call3("alias", vlk::bind_last_string, &o->alias),
      vlk::arg_int("alias_keycol", &o->alias_keycol),
      vlk::arg_int("alias_newcol", &o->alias_newcol),
      vlk::arg_call3("edge", vlk::bind_last_string, &o->edge),
      vlk::arg_onoff("show_name", &o->show_name),
      vlk::arg_onoff("show_property", &o->show_property),
      vlk::arg_onoff("place_holder", &o->place_holder),
      vlk::arg_end(),
  });
}

// A refused key is reported as a warning only, and the writer goes on with what was bound.
// csml_write_problem passes warn=false so that its check prints nothing.
void bind_options(const VLK_KeyValues* list, Options* o, bool warn = true) {
  const auto table = option_table(o);
  const std::optional<vlk::BindFailure> refused = vlk::bind_failure(list, table.data());
  if (refused && warn)
    std::fprintf(VELK_ERR, "WARNING: VLK_CSML: illegal  arguments failure: %s\n", refused->key);
}

// kModule names the writer in the option verdicts. kEdgeModes is compared exactly, so "Fact" is
// refused. The judge and the writer share kUnknownEdgeMode, so both refusals read the same.
constexpr const char* kModule = "the CSML writer";
constexpr const char* kEdgeModes[] = {"fact", "process"};
constexpr const char* kUnknownEdgeMode = "ERROR: CSML: Unknown edge mode: %s\n";

// An unset option gives null, so the judges see no value rather than an empty text.
const char* c_str(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

// A hidden label of an entity, by its arrangement and its name.
void put_hidden_label(FILE* fp, const char* arrangement, const char* name) {
  // The label is invisible (visible="false") and has a transparent fill. The name attribute,
  // "name" or "biologicalProperty", selects which of the entity's labels it hides.
  std::fprintf(fp,
               "<fig:text xmlns:fig=\"%s\" arrangement=\"%s\" depth=\"0\" fillColor=\"0 0 0 0\" "
               "fontName=\"Dialog\" fontSize=\"12\" fontStyle=\"plain\" name=\"%s\" "
               "outlineColor=\"0 0 0 0\" outlineDash=\"\" outlineWidth=\"0.0\" spacing=\"-2.0\" "
               "textColor=\"0 0 0 255\" visible=\"false\"/>\n",
               VLK_CSML_NS_CIGRAPHICS, arrangement, name);
}

// The text written as the node's probeID, which the reader takes as its name: the name, or with
// "probe" the node's string property of that key when it has one.
const char* probe_of(const VLK_Node* node, const Options& o) {
  // The property is used only when it exists, is string-typed and has a value. Otherwise the
  // node's name is used, and that name may be null or empty, which network_problem catches.
  if (o.probe) {
    const VLK_Object* box = VLK_Node_get_property(node, o.probe->c_str());
    if (box != nullptr && box->type == VLK_TYPE_STRING && box->value != nullptr)
      return static_cast<const char*>(box->value);
  }
  return node->name;
}

// The numbers the reader takes back must be what it accepts: finite positions, sizes and Real
// properties, colour components 0 .. 255.
bool color_reads_back(const VLK_Color* c) {
  // A missing colour passes; each present component must lie in 0..255, so for example an alpha of
  // 256 fails.
  const auto component = [](int v) { return v >= 0 && v <= 255; };
  return c == nullptr || (component(c->r) && component(c->g) && component(c->b) && component(c->a));
}

// The key of the first double property of obj that is not finite, or null.
const char* non_finite_property(const CSMLObject* obj) {
  // Properties are scanned in order and the first non-finite double wins. Int, string and array
  // properties never fail here.
  for (size_t j = 0; j < CSMLObject_num_properties(obj); ++j) {
    const VLK_Object* box = CSMLObject_get_property_value(obj, j);
    if (box != nullptr && box->type == VLK_TYPE_DOUBLE && box->value != nullptr &&
        !std::isfinite(*static_cast<const double*>(box->value)))
      return CSMLObject_get_property_key(obj, j);
  }
  return nullptr;
}

std::string property_problem(const char* key) {
  return "its property \"" + vlk::printable(or_empty(key)) +
         "\" is not a finite number, and would not read back";
}

std::string node_number_problem(const VLK_Node* node) {
  // The checks run in this order: position, size, fill colour, properties, and the first failure
  // is reported. For example, with x = NaN and an infinite size, only the position is named. An
  // empty result means the node can be written.
  const CSMLObject* d = node->drawing;
  if (!std::isfinite(d->x) || !std::isfinite(d->y))
    return "its position is not finite, and would not read back";
  if (!std::isfinite(VLK_Node_get_size(node)))
    return "its size is not finite, and would not read back";
  if (!color_reads_back(d->fill_color))
    return "its fill colour has a component outside 0 to 255, and would not read back";
  if (const char* key = non_finite_property(d)) return property_problem(key);
  return {};
}

// In fact mode the reader takes back the line colour and the properties of every edge.
std::string edge_problem(const VLK_Network* net, const Options& o) {
  // Any mode other than "fact", and an unset mode, skips the edge checks entirely.
  if (!o.edge || *o.edge != "fact") return {};
  for (size_t k = 0; k < VLK_Network_num_edges(net); ++k) {
    const CSMLObject* d = VLK_Network_get_edge(net, static_cast<int>(k))->drawing;
    // Line colour is checked before the properties, and the first bad edge ends the scan.
    std::string why;
    if (!color_reads_back(d->line_color))
      why = "its line colour has a component outside 0 to 255, and would not read back";
    else if (const char* key = non_finite_property(d))
      why = property_problem(key);
    // k counts from 0, while the edge's fact id counts from 1: edge 0 is written as f1.
    if (!why.empty())
      return "ERROR: CSML: cannot write edge " + std::to_string(k) + " (counted from 0): " + why +
             "\n";
  }
  return {};
}

// The reader refuses an entity without a name, and takes a property "probeID" for the name;
// any other text is escaped and reads back.
std::string network_problem(const VLK_Network* net, const Options& o) {
  // All nodes are checked before any edge, in the order empty probe, own "probeID" property,
  // numbers. The first problem found is returned whole, newline included. An empty result means
  // the network can be written.
  for (size_t i = 0; i < VLK_Network_num_nodes(net); ++i) {
    const VLK_Node* node = VLK_Network_get_node(net, static_cast<int>(i));
    const char* probe = probe_of(node, o);
    // With "probe" set, a node without that property falls back to its name, so the "probeID is
    // empty" message can also stand for an empty name.
    const std::string why = probe == nullptr || *probe == '\0'
                                ? (o.probe ? "its probeID is empty, and would not read back"
                                           : "its name is empty, and would not read back")
                            : VLK_Node_get_property(node, "probeID") != nullptr
                                ? "its property \"probeID\" would be read back as its name"
                                : node_number_problem(node);
    if (!why.empty())
      return "ERROR: CSML: cannot write node " + std::to_string(i) + " (counted from 0): " + why +
             "\n";
  }
  return edge_problem(net, o);
}

// n is the 1-based entity number used for the ids e<n> and m<n>. Facts and connectors refer to
// entities as node index + 1, so callers must pass index + 1, as VLK_CSML_write_fp does.
void put_entity(FILE* fp, const VLK_Node* node, int n, const Options& o,
                const VLK_StrMatrix* aliases) {
  const CSMLObject* d = node->drawing;
  std::fprintf(fp, "<csml:entity id=\"e%d\" name=\"", n);
  // The name attribute is the node's alias, converted through the alias table when there is one. A
  // null alias becomes empty, and without a table the alias is written unchanged.
  put_text(
      fp,
      VLK_CSML_str_conv(or_empty(node->alias), aliases, o.alias_keycol, o.alias_newcol).c_str());
  std::fprintf(fp, "\" type=\"%s\">\n", CSMLObject_get_CSO_type_name(d));
  std::fprintf(fp,
               "<csml:entitySimulationProperty>\n"
               "<csml:variable variableID=\"m%d\" type=\"csml-variable:Double\">\n"
               "<csml:parameter key=\"csml-variable:parameter:initialValue\" value=\"0\"/>\n"
               "<csml:parameter key=\"csml-variable:parameter:maximumValue\" value=\"infinite\"/>\n"
               "<csml:parameter key=\"csml-variable:parameter:minimumValue\" value=\"0\"/>\n"
               "<csml:parameter key=\"csml-variable:parameter:global\" value=\"false\"/>\n"
               "</csml:variable>\n"
               "</csml:entitySimulationProperty>\n",
               n);
  // Coordinates are printed with %f (six decimals); the depth is truncated to an int.
  std::fprintf(fp,
               "<csml:viewProperty>\n"
               "<csml:position positionID=\"default\" position=\"auto\" x=\"%f\" y=\"%f\"/>\n"
               "<csml:shape depth=\"%d\" shapeID=\"default\" visible=\"%s\">\n"
               "<csml:toolSpecificGraphics xmlns=\"%s\">\n",
               d->x, d->y, static_cast<int>(d->depth), truth(d->visible), VLK_CSML_NS_CIGRAPHICS);
  // The getters fill these buffers, whose size is CSMLObject_COLOR_EXPR_SIZE.
  char fill[CSMLObject_COLOR_EXPR_SIZE], line[CSMLObject_COLOR_EXPR_SIZE];
  CSMLObject_get_fill_color_expr(d, fill);
  CSMLObject_get_line_color_expr(d, line);
  // The size is one number written as both width and height, so the figure is square.
  const double size = VLK_Node_get_size(node);
  std::fprintf(fp,
               "<fig:figure xmlns:fig=\"%s\">\n"
               "<fig:geneEntity size=\"%f %f\" depth=\"0\" fillColor=\"%s\" outlineColor=\"%s\" "
               "outlineWidth=\"%f\" visible=\"true\"/>\n"
               "</fig:figure>\n",
               VLK_CSML_NS_CIGRAPHICS, size, size, fill, line, d->line_width);
  // The hidden labels are added only when the matching option is off.
  if (o.show_name == 0) put_hidden_label(fp, "left top", "name");
  if (o.show_property == 0) put_hidden_label(fp, "right bottom", "biologicalProperty");
  std::fprintf(fp,
               "</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n"
               "<csml:biologicalProperty refCellComponentID=\"cso30:i:CC_CellComponent\">\n"
               "<csml:property key=\"probeID\" value=\"");
  // The probeID is written apart from the name: the name comes from the alias, the probeID from
  // probe_of.
  put_text(fp, probe_of(node, o));
  std::fprintf(fp, "\"/>\n");
  VLK_CSML_put_properties(fp, d);
  std::fprintf(fp, "</csml:biologicalProperty>\n</csml:entity>\n");
}

// The edge's "EdgeType" as an int, 0 without one.
int relation_type(const VLK_Edge* e) {
  // A negative index means the edge has no "EdgeType", which gives type 0.
  const long at = VLK_Edge_find_property(e, "EdgeType");
  return at < 0 ? 0 : VLK_Edge_get_property_int_index(e, static_cast<size_t>(at));
}

// The edge's value of the network's primary score, 0.0 without one.
double edge_score(const VLK_Network* net, const VLK_Edge* e) {
  // Gives 0.0 both when the network has no primary score and when the edge lacks that score's
  // property.
  return net->primary_score != nullptr ? VLK_Edge_get_property_double(e, net->primary_score, 0.0)
                                       : 0.0;
}

// The relation type and the score, unless the edge carries properties of those names itself,
// then the edge's own properties. `score_type` is the type attribute of the score, if any.
void put_edge_properties(FILE* fp, const VLK_Network* net, const VLK_Edge* e,
                         const char* score_type) {
  // An edge that has its own "relationType" or "edgeScore" gets no generated one, so no key is
  // written twice; its own value is written by VLK_CSML_put_properties. For example, an edge with
  // EdgeType 1 and no relationType gets "Type 1".
  if (VLK_Edge_find_property(e, "relationType") < 0)
    std::fprintf(fp, "<csml:property key=\"relationType\" value=\"Type %d\"/>\n", relation_type(e));
  if (VLK_Edge_find_property(e, "edgeScore") < 0)
    std::fprintf(fp, "<csml:property key=\"edgeScore\" value=\"%f\"%s/>\n", edge_score(net, e),
                 score_type);
  VLK_CSML_put_properties(fp, e->drawing);
}

void put_fact(FILE* fp, const VLK_Network* net, const VLK_Edge* e, int n, int label_flag) {
  const CSMLObject* d = e->drawing;
  const double w = d->line_width;
  const char* kind = "processConnector";
  // The default arrow is a process connector of 4(w-1)+8 by 4(w-1)+6. For w = 1 that is 8 x 6, for
  // w = 2 it is 12 x 10. Type 1 becomes an inhibitory connector of 4w by 4(w-1)+14, so 4 x 14 for
  // w = 1. Type 2 keeps the default size with an ellipse arrow.
  double width = 4 * (w - 1) + 8, height = 4 * (w - 1) + 6;
  switch (relation_type(e)) {
    case 1:
      kind = "inhibitoryConnector";
      width = 4 * w;
      height = 4 * (w - 1) + 14;
      break;
    case 2:
      kind = "ellipse";
      break;
    default:
      break;
  }
  char color[CSMLObject_COLOR_EXPR_SIZE];
  CSMLObject_get_line_color_expr(d, color);
  // The participants refer to the entities as node index + 1, which matches the e<n> ids from
  // put_entity.
  std::fprintf(fp,
               "<csml:fact id=\"f%d\" name=\"f%d\" type=\"cso30:f:DirectedRelation\">\n"
               "<csml:logProperty/>\n"
               "<csml:participant id=\"\" refID=\"e%d\" type=\"from\"/>\n"
               "<csml:participant id=\"\" refID=\"e%d\" type=\"to\"/>\n",
               n, n, e->parent->index + 1, e->child->index + 1);
  std::fprintf(fp,
               "<csml:viewProperty>\n"
               "<csml:position position=\"auto\" positionID=\"default\" x=\"0.0\" y=\"0.0\"/>\n"
               "<csml:shape depth=\"%d\" visible=\"%s\">\n"
               "<csml:toolSpecificGraphics>\n"
               "<fig:figure xmlns:fig=\"%s\">\n"
               "<fig:edge lineColor=\"%s\" lineWidth=\"%f\"/>\n",
               static_cast<int>(d->depth), truth(d->visible), VLK_CSML_NS_CIGRAPHICS, color, w);
  // VLK_CSML_write_fp passes label_flag 0, so every fact it writes gets a hidden name label.
  if (label_flag == 0) put_hidden_label(fp, "left top", "name");
  // The element name is built from kind, giving for example fig:inhibitoryConnectorArrow or
  // fig:ellipseArrow. The fill and outline both take the line colour.
  std::fprintf(fp,
               "<fig:targetArrow xmlns:fig=\"%s\">\n"
               "<fig:%sArrow fillColor=\"%s\" outlineColor=\"%s\" size=\"%f %f\"/>\n"
               "</fig:targetArrow>\n"
               "</fig:figure>\n</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n"
               "<csml:animationProperty/>\n<csml:biologicalProperty>\n",
               VLK_CSML_NS_CIGRAPHICS, kind, color, color, width, height);
  put_edge_properties(fp, net, e, " type=\"Real\"");
  std::fprintf(fp, "</csml:biologicalProperty>\n<csml:comments/>\n</csml:fact>\n");
}

// The connector blocks of a process, which differ in their place and their drawing only.
struct Connector {
  const char* type;
  const char* x;
  const char* y;
  const char* line;  // the processConnector's attributes
  const char* absolute;
  bool comments;  // the output connector carries an empty comment
};

// The positions and drawing are fixed, so every process's connectors are drawn at the same place;
// only the connector's number and its entity differ.
constexpr Connector kInput{"cso30:c:InputProcess",
                           "64.0",
                           "68.0",
                           "depth=\"0\" points=\"1.0 1.0 1.0 1.0\" visible=\"true\"",
                           "95.6 115.01 96.33 120.98 103.95 117.116",
                           false};
constexpr Connector kOutput{
    "cso30:c:OutputProcess",
    "96.0",
    "118.0",
    "name=\"default\" depth=\"0\" points=\"96.0 118.0 128.0 168.0\" visible=\"true\"",
    "130.51 166.365 125.484 169.63 132.359 174.70",
    true};

// The id and name are c<number>; refID points at the entity e<entity>.
void put_connector(FILE* fp, const Connector& c, int number, int entity) {
  std::fprintf(fp, "<csml:connector id=\"c%d\" name=\"c%d\" refID=\"e%d\" type=\"%s\">", number,
               number, entity, c.type);
  std::fprintf(fp,
               "<csml:connectorSimulationProperty>\n"
               "<csml:connectorFiring "
               "connectorFiringStyle=\"csml-connectorFiringStyle:threshold\" value=\"0\"/>\n"
               "<csml:connectorKinetic>\n"
               "<csml:parameter key=\"stoichiometry\" value=\"1\"/>\n"
               "</csml:connectorKinetic>\n"
               "</csml:connectorSimulationProperty>\n");
  std::fprintf(fp,
               "<csml:viewProperty>\n"
               "<csml:position positionID=\"default\" position=\"auto\" x=\"%s\" y=\"%s\"/>\n"
               "<csml:shape shapeID=\"default\" depth=\"10\" visible=\"true\">\n"
               "<csml:toolSpecificGraphics>\n"
               "<figure xmlns=\"%s\">\n"
               "<processConnector %s/>\n"
               "<targetArrow xmlns=\"%s\">\n"
               "<processConnectorArrow size=\"8.0 6.0\" points=\"0.0 0.0 0.0 6.0 8.0 3.0\" "
               "pointsInAbsoluteCoordinate=\"%s\"/>\n"
               "</targetArrow>\n"
               "</figure>\n</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n",
               c.x, c.y, VLK_CSML_NS_CIGRAPHICS, c.line, VLK_CSML_NS_CIGRAPHICS, c.absolute);
  if (c.comments)
    std::fprintf(fp, "<csml:comments>\n<csml:comment type=\"text\"/>\n</csml:comments>\n");
  std::fprintf(fp, "</csml:connector>\n");
}

void put_process(FILE* fp, const VLK_Network* net, const VLK_Edge* e, int index) {
  // The connectors of 0-based edge index are numbered 2*index+1 and 2*index+2. For example, index
  // 0 gives p1 with c1 and c2, and index 3 gives p4 with c7 and c8. The input connector refers to
  // the parent entity, the output connector to the child.
  const int p = index + 1;
  std::fprintf(fp, "<csml:process id=\"p%d\" name=\"p%d\" type=\"cso30:c:-\">", p, p);
  put_connector(fp, kInput, 2 * index + 1, e->parent->index + 1);
  put_connector(fp, kOutput, 2 * index + 2, e->child->index + 1);
  std::fprintf(fp,
               "<csml:processSimulationProperty>\n"
               "<csml:priority value=\"0\"/>\n"
               "<csml:firing firingStyle=\"csml-firingStyle:and\" firingOnce=\"false\" "
               "type=\"csml-variable:Boolean\" value=\"true\"/>\n"
               "<csml:delay delayStyle=\"nodelay\" value=\"0.0\"/>\n"
               "<csml:processKinetic calcStyle=\"csml-calcStyle:speed\" "
               "kineticStyle=\"csml-kineticStyle:mass\" fast=\"false\">\n"
               "<csml:parameter key=\"coefficient2\" value=\"1.0\"/>\n"
               "<csml:parameter key=\"coefficient1\" value=\"0.1\"/>\n"
               "</csml:processKinetic>\n"
               "</csml:processSimulationProperty>\n");
  // Every process gets the same fixed position, 85.5 by 112.5.
  std::fprintf(fp,
               "<csml:viewProperty>\n"
               "<csml:position positionID=\"default\" position=\"auto\" x=\"85.5\" y=\"112.5\"/>\n"
               "<csml:shape shapeID=\"default\" depth=\"10\" visible=\"true\">\n"
               "<csml:toolSpecificGraphics>\n"
               "<figure xmlns=\"%s\">\n"
               "<continuousProcess outlineWidth=\"1\" depth=\"0\" visible=\"true\"/>\n"
               "</figure>\n</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n"
               "<csml:biologicalProperty refBiologicalEventID=\"cso30:i:-\" "
               "refCellComponentID=\"cso30:i:CC_CellComponent\">\n",
               VLK_CSML_NS_CIGRAPHICS);
  put_edge_properties(fp, net, e, "");
  std::fprintf(fp,
               "</csml:biologicalProperty>\n"
               "<csml:comments>\n<csml:comment type=\"text\">\n\n</csml:comment>\n"
               "</csml:comments>\n</csml:process>\n");
}

// id, x and y are texts put in as given: a 10 x 10 rounded rectangle with a transparent fill and a
// white outline.
void put_place_holder(FILE* fp, const char* id, const char* x, const char* y) {
  std::fprintf(fp,
               "<csml:fact id=\"%s\" name=\"%s\" type=\"cso30:c:FactViewElement\">\n"
               "<csml:logProperty/>\n"
               "<csml:viewProperty>\n"
               "<csml:position position=\"rotation:0.0\" positionID=\"default\" x=\"%s\" "
               "y=\"%s\"/>\n"
               "<csml:shape depth=\"0\" shapeID=\"default\" visible=\"true\">\n"
               "<csml:toolSpecificGraphics>\n"
               "<fig:figure xmlns:fig=\"%s\">\n"
               "<fig:roundRectangle arcRatio=\"5\" depth=\"0\" fillColor=\"0 0 0 0\" "
               "outlineColor=\"255 255 255 255\" outlineDash=\"\" outlineWidth=\"2.0\" "
               "size=\"10.0 10.0\" visible=\"true\"/>\n"
               "</fig:figure>\n</csml:toolSpecificGraphics>\n</csml:shape>\n</csml:viewProperty>\n"
               "<csml:animationProperty/>\n<csml:biologicalProperty/>\n<csml:comments/>\n"
               "</csml:fact>\n",
               id, id, x, y, VLK_CSML_NS_CIGRAPHICS);
}

}  // namespace

// Runs the same checks as the writer without writing, and is silent on refused keys. It returns
// network_problem's message, empty when the network can be written. The edge mode and the alias
// file are judged only by judge_csml_write_options.
std::string vlk::io::csml_write_problem(const VLK_Network* net, const VLK_KeyValues* options) {
  Options o;
  bind_options(options, &o, false);
  return network_problem(net, o);
}

// The judges run on a fresh Options record and the first refusal is returned: unknown keys, then
// the edge choice (exact match), then the alias file. The edge and alias judges read o, so they
// see only what the binding left there, or the defaults.
vlk::OptionVerdict vlk::io::judge_csml_write_options(const VLK_KeyValues* options) {
  Options o;
  const auto table = option_table(&o);
  return vlk::first_refusal(
      [&] { return vlk::judge_binding(options, table.data(), kModule, vlk::kUnknownOption); },
      [&] {
        return vlk::judge_choice("edge", c_str(o.edge), kEdgeModes, vlk::Compare::exact, kModule,
                                 kUnknownEdgeMode);
      },
      [&] { return vlk::judge_input_file("alias", c_str(o.alias), kModule); });
}

// Everything that can refuse (the edge mode, then the nodes and edges) runs before the XML header,
// so fp gets nothing on a refusal. The result comes from vlk::io::stream_result on fp.
int VLK_CSML_write_fp(FILE* fp, const VLK_Network* net, const VLK_KeyValues* options) {
  Options o;
  bind_options(options, &o);
  std::fprintf(VELK_ERR, "CSML: Going to output a network in CSML format...\n");
  const std::string mode = o.edge ? *o.edge : "";
  // Checked before anything is written, so that no half project is left behind.
  if (std::find(std::begin(kEdgeModes), std::end(kEdgeModes), mode) == std::end(kEdgeModes))
    vlk::fatal(kUnknownEdgeMode, mode.c_str());
  vlk::io::refuse(network_problem(net, o));
  StrMatrixPtr aliases;
  if (o.alias) {
    std::fprintf(VELK_ERR, "Reading the alias conversion table file: %s\n", o.alias->c_str());
    aliases.reset(VLK_StrMatrix_read_file(o.alias->c_str()));
    // A failed alias read only warns. The entity names then stay the raw aliases, since
    // VLK_CSML_str_conv returns its text unchanged without a table.
    if (!aliases) std::fprintf(VELK_ERR, "WARNING: failed to read: %s\n", o.alias->c_str());
  }

  std::fprintf(fp,
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<csml:project majorVersion=\"3\" minorVersion=\"0\" projectID=\"local\" "
               "projectVersionID=\"undef\" xmlns:xlink=\"%s\" xmlns:csml=\"%s\">\n"
               "<csml:model modelID=\"undef\">\n"
               "<csml:entitySet>\n",
               VLK_CSML_NS_XLINK, VLK_CSML_NS_CSML);
  // The entity numbers i + 1 match the references that facts and connectors make with node index +
  // 1.
  const size_t n = VLK_Network_num_nodes(net);
  for (size_t i = 0; i < n; ++i)
    put_entity(fp, VLK_Network_get_node(net, static_cast<int>(i)), static_cast<int>(i + 1), o,
               aliases.get());
  std::fprintf(fp, "</csml:entitySet>\n");
  // In fact mode an empty processSet comes first and the facts go into the factSet. In process
  // mode the factSet holds only the CSML objects and the place holders. Both branches leave the
  // factSet open; it is closed on the last line.
  if (mode == "fact") {
    std::fprintf(fp, "<csml:processSet/>\n<csml:factSet>\n");
    VLK_CSML_put_edges_as_facts(fp, net, 0);
  } else {
    VLK_CSML_put_edges_as_processes(fp, net);
    std::fprintf(fp, "<csml:factSet>\n");
  }
  // These are written in both modes. In process mode their ids still start after the edge count,
  // although no edge facts exist.
  VLK_CSML_put_CSMLObjects(fp, net);
  if (o.place_holder != 0) VLK_CSML_put_place_holder(fp, net);
  std::fprintf(fp, "</csml:factSet>\n</csml:model>\n</csml:project>\n");
  return vlk::io::stream_result(fp);
}

// Null values are skipped. Ints, doubles and strings are written with the types Integer, Real and
// String; double arrays are written without a type attribute; any other type ends the run. Strings
// are escaped through put_text, and the other values are printed by VLK_Object_fprint.
void VLK_CSML_put_properties(FILE* fp, const CSMLObject* obj) {
  for (size_t i = 0; i < CSMLObject_num_properties(obj); ++i) {
    const VLK_Object* box = CSMLObject_get_property_value(obj, i);
    if (box == nullptr) continue;
    const char* type = nullptr;
    switch (box->type) {
      case VLK_TYPE_INT:
        type = "Integer";
        break;
      case VLK_TYPE_DOUBLE:
        type = "Real";
        break;
      case VLK_TYPE_STRING:
        type = "String";
        break;
      case VLK_TYPE_DOUBLEARRAY:
        break;
      default:
        vlk::fatal("FATAL ERROR: VLK_CSML_put_properties(): Unknown CSML type: %s.\n",
                   VLK_Type_name(box->type));
    }
    std::fprintf(fp, "<csml:property key=\"");
    put_text(fp, CSMLObject_get_property_key(obj, i));
    std::fprintf(fp, "\" value=\"");
    if (box->type == VLK_TYPE_STRING)
      put_text(fp, static_cast<const char*>(box->value));
    else
      VLK_Object_fprint(box, fp);  // numbers only
    // Closes the value's quote before the optional type attribute.
    std::fputc('"', fp);
    if (type != nullptr) std::fprintf(fp, " type=\"%s\"", type);
    std::fprintf(fp, "/>\n");
  }
}

void VLK_CSML_put_edges_as_facts(FILE* fp, const VLK_Network* net, int label_flag) {
  const size_t m = VLK_Network_num_edges(net);
  for (size_t k = 0; k < m; ++k) {
    const VLK_Edge* e = VLK_Network_get_edge(net, static_cast<int>(k));
    // Only the first edge is tested, so the warning appears at most once and never for an empty
    // network. Later edges without EdgeType are written as "Type 0" with no warning.
    if (k == 0 && VLK_Edge_find_property(e, "EdgeType") < 0)
      std::fprintf(VELK_ERR, "CSML: Warning: \"EdgeType\" not found.\n");
    put_fact(fp, net, e, static_cast<int>(k + 1), label_flag);
  }
}

void VLK_CSML_put_edges_as_processes(FILE* fp, const VLK_Network* net) {
  std::fprintf(fp, "<csml:processSet>\n");
  const size_t m = VLK_Network_num_edges(net);
  for (size_t k = 0; k < m; ++k)
    put_process(fp, net, VLK_Network_get_edge(net, static_cast<int>(k)), static_cast<int>(k));
  std::fprintf(fp, "</csml:processSet>\n");
}

void VLK_CSML_put_place_holder(FILE* fp, const VLK_Network* net) {
  // Starting at -1 puts the far corner at (119, 59) for an empty network. With a greatest x of 300
  // and y of 200 it is (420, 260). fpf1 always sits at the origin.
  double x = -1.0, y = -1.0;
  for (size_t i = 0; i < VLK_Network_num_nodes(net); ++i) {
    const VLK_Node* node = VLK_Network_get_node(net, static_cast<int>(i));
    x = std::max(x, VLK_Node_get_position_x(node));
    y = std::max(y, VLK_Node_get_position_y(node));
  }
  char far_x[64], far_y[64];
  std::snprintf(far_x, sizeof far_x, "%f", x + 120);
  std::snprintf(far_y, sizeof far_y, "%f", y + 60);
  put_place_holder(fp, "fpf1", "0", "0");
  put_place_holder(fp, "fpf2", far_x, far_y);
}

void VLK_CSML_put_CSMLObjects(FILE* fp, const VLK_Network* net) {
  // After the edge facts f1 to fE, so that no two facts share an id.
  const int first = static_cast<int>(VLK_Network_num_edges(net)) + 1;
  // The numbering continues after the edges: with 5 edges and 2 objects, the objects are f6 and
  // f7.
  for (size_t i = 0; i < VLK_Network_num_CSMLObjects(net); ++i) {
    const int n = first + static_cast<int>(i);
    std::fprintf(fp, "<csml:fact id=\"f%d\" name=\"f%d\" type=\"cso30:c:FactViewElement\">\n", n,
                 n);
    CSMLObject_put_CSML(VLK_Network_get_CSMLObject(net, i), fp);
    std::fprintf(fp, "</csml:fact>\n");
  }
}

std::string VLK_CSML_str_conv(const char* text, const VLK_StrMatrix* table, int keycol,
                              int newcol) {
  // A null text gives an empty result.
  std::string out = text != nullptr ? text : "";
  // Without a table, with a null text or with a negative key column, the text is returned
  // unchanged.
  if (table == nullptr || text == nullptr || keycol < 0) return out;
  // Every matching line replaces out, so the last match wins. A match whose new column is missing
  // (or a negative newcol) stops the scan and keeps the earlier result: with no earlier match that
  // is the text itself.
  for (size_t i = 0; i < VLK_StrMatrix_lines(table); ++i) {
    const char* key = VLK_StrMatrix_get(table, i, static_cast<size_t>(keycol));
    if (key == nullptr || std::strcmp(key, text) != 0) continue;  // short lines match nothing
    const char* converted =
        newcol >= 0 ? VLK_StrMatrix_get(table, i, static_cast<size_t>(newcol)) : nullptr;
    if (converted == nullptr) break;
    out = converted;
  }
  return out;
}

void VLK_CSML_help(FILE* fp, const char* /*sub*/) {
  // The defaults shown in the help come from a fresh Options record, so they follow its
  // initializers: probe none, alias none, edge fact.
  Options d;
  const auto table = option_table(&d);
  const vlk::OptionHelp help[] = {
      {"probe", "=key (string)",
       "The node property (a string) written as the entity's probeID, which a reader takes "
       "for the node's name; nodes without it keep their name.",
       d.probe.value_or("none")},
      {"alias", "=file (string)",
       "A TAB-delimited table that converts the node aliases written as entity names.",
       d.alias.value_or("none")},
      {"alias_keycol", nullptr, "The field of the alias table compared with the node alias."},
      {"alias_newcol", nullptr, "The field of the alias table written as the entity name."},
      {"edge", "=(fact|process)",
       "How edges are written: \"fact\" (a directed relation) or \"process\" (with an input "
       "and an output connector).",
       d.edge.value_or("none")},
      {"show_name", nullptr,
       "Show the entity names; off adds a hidden name label to every entity."},
      {"show_property", nullptr,
       "Show the entity properties; off adds a hidden property label to every entity."},
      {"place_holder", nullptr, "Add two place-holder facts around the drawing."},
  };
  std::fprintf(fp, "\"CSML\" (network input/output module; the options of the output):\n");
  // The rows come from the same option table the writer binds with, and the help array adds the
  // text for each key.
  vlk::print_option_help(fp, table.data(), help);
}

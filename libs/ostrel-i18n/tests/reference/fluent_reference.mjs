// Runs the reference Fluent parser and formatter over a list of cases and prints what they
// give, for the ostrel-i18n tests to compare with.
//
// Input (file named by the first argument): [{source, locale, isolating, args: [{...}]}].
// Output (standard output): [{ast, formats}] where ast is the parsed resource without spans
// (junk annotations reduced to code and message) and formats, present only for resources
// without junk, holds per argument set {message id: {value, attributes}}.
import { readFileSync } from "node:fs";
import { FluentParser } from "@fluent/syntax";
import { FluentBundle, FluentResource } from "@fluent/bundle";

const cases = JSON.parse(readFileSync(process.argv[2], "utf8"));
const parser = new FluentParser({ withSpans: false });

function plain(node) {
  return JSON.parse(
    JSON.stringify(node, (key, value) => {
      if (key === "span") return undefined;
      if (value && value.type === "Junk") {
        return {
          type: "Junk",
          content: value.content,
          annotations: value.annotations.map(a => ({ code: a.code, message: a.message })),
        };
      }
      return value;
    }),
  );
}

const out = cases.map(c => {
  const resource = parser.parse(c.source);
  const ast = plain(resource);
  const result = { ast };
  if (resource.body.some(e => e.type === "Junk")) return result;

  // No functions: the formatter under test registers none either.
  const bundle = new FluentBundle(c.locale, {
    useIsolating: c.isolating,
    functions: { NUMBER: undefined, DATETIME: undefined },
  });
  bundle.addResource(new FluentResource(c.source));
  const ids = [...new Set(resource.body.filter(e => e.type === "Message").map(e => e.id.name))];
  result.formats = c.args.map(args => {
    const texts = {};
    for (const id of ids) {
      const message = bundle.getMessage(id);
      const errors = [];
      const attributes = {};
      for (const [name, pattern] of Object.entries(message.attributes)) {
        attributes[name] = bundle.formatPattern(pattern, args, errors);
      }
      texts[id] = {
        value: message.value === null ? null : bundle.formatPattern(message.value, args, errors),
        attributes,
      };
    }
    return texts;
  });
  return result;
});
process.stdout.write(JSON.stringify(out));

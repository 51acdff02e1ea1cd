// TOOLBAR: a button bar's layout (type 241), read with the bitmap of the same name that holds
// its button images side by side. WORD version (1), WORD image width, WORD image height, WORD
// count of items, then one WORD per item: the button's command id, 0 for a separator.
//
//   name TOOLBAR 16, 15
//   BEGIN
//       BUTTON      32857
//       SEPARATOR
//       BUTTON      32882
//   END
#include "rcgen.h"

namespace rcgen {

void RegisterToolbars(Parser& parser) {
    parser.Register("TOOLBAR", [](Parser& p, const ResourceId& name, const Token& keyword) {
        Resource r = NewResource(p, ResourceId{241, {}}, name, keyword);
        uint16_t size[2] = {};
        for (int i = 0; i < 2; ++i) {
            if (i == 1) p.ExpectPunct(',', "TOOLBAR width, height");
            Token at = p.Peek();
            uint32_t value = p.Expression();
            if (value == 0 || value > 0xFFFF)
                p.Fail(at, "a button image's size must be 1..65535, not " + std::to_string(value));
            size[i] = static_cast<uint16_t>(value);
        }
        p.ExpectBegin("TOOLBAR");
        std::vector<uint16_t> items;
        while (!p.AcceptEnd()) {
            const Token& t = p.Peek();
            if (t.kind == TokenKind::End) p.Fail(t, "TOOLBAR has no END");
            if (p.IsWord(t, "SEPARATOR")) {
                p.Next();
                items.push_back(0);
            } else if (p.IsWord(t, "BUTTON")) {
                p.Next();
                Token at = p.Peek();
                uint32_t id = p.Expression();
                if (id == 0 || id > 0xFFFF)
                    p.Fail(at, "a button's command id must be 1..65535, not " + std::to_string(id));
                items.push_back(static_cast<uint16_t>(id));
            } else {
                p.Fail(t, "expected BUTTON, SEPARATOR or END in a TOOLBAR");
            }
        }
        ByteWriter w;
        w.Word(1);
        w.Word(size[0]);
        w.Word(size[1]);
        w.Word(static_cast<uint16_t>(items.size()));
        for (uint16_t id : items) w.Word(id);
        r.data = std::move(w.bytes);
        p.Add(std::move(r));
    });
}

}  // namespace rcgen

#include "withdraw/WithdrawScreen.hpp"

#include <functional>
#include <string>

#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"
#include "withdraw/PendingWithdrawUIController.hpp"
#include "withdraw/WithdrawHTTPService.hpp"
#include "withdraw/WithdrawHistoryItemUIController.hpp"
#include "withdraw/WithdrawUIController.hpp"

namespace skewer {

namespace {

const Color PAGE = Color::Hex(0x14213D);
const Color CARD = Color::Hex(0x22345A);
const Color ACCENT = Color::Hex(0xFFC93C);
const Color GREEN = Color::Hex(0x3DBE5A);
const Color MUTED = Color::Hex(0xAAB4C3);
const Color COPY = Color::Hex(0x3B5285);  // the copy buttons, a shade lighter than the card they sit on
const Color WARN = Color::Hex(0xE67E22);
const Color BLOCKCHAIN = Color::Hex(0x5B4B9A);
const Color PAYPAL = Color::Hex(0x1F5FAF);
const Color COINBASE = Color::Hex(0x1652F0);

Text* Label(UiParent parent, const std::string& name, const std::string& text, int size, Color color, Vec2 anchor,
            Vec2 pos, Vec2 box = {900, 80}) {
    Text* t = Ui::CreateText(parent, name, text, size, color, box);
    UiRect::Of(&t->object())->Place(anchor, pos, box);
    return t;
}

// A block of the page's list: an element of the page's width and the given height.
UiRect* Block(UiParent parent, const std::string& name, float height, Color color = Color::Clear()) {
    if (color.a > 0) {
        UiImage* image = Ui::CreateImage(parent, name, nullptr, {1000, height}, color);
        return UiRect::Of(&image->object());
    }
    return Ui::CreateElement(parent, name, {1000, height});
}

Button* MakeButton(UiParent parent, const std::string& name, const std::string& label, Vec2 anchor, Vec2 pos,
                   Vec2 size, Color color, std::function<void()> onClick) {
    Button* b = Ui::CreateButton(parent, name, label, size, color, std::move(onClick));
    UiRect::Of(&b->object())->Place(anchor, pos, size);
    return b;
}

// The collapsed form of a way is a bar that opens and closes its expanded form.
struct Way {
    Object* section;
    Object* expanded;
    Object* feesToHigh;
};
Way MakeWay(UiParent list, const std::string& name, const std::string& title, Color color) {
    UiRect* section = Block(list, name + "Section", 120, color);
    Label(section, "Title", title, 52, Color::White(), {0.5f, 0.5f}, {0, 0});
    UiRect* expanded = Block(list, name + "SectionExpanded", 330, CARD);
    Object* expandedObject = &expanded->object();
    Button* toggle = Ui::CreateButton(section, "Toggle", "", {1000, 120}, Color::Clear(), [expandedObject] {
        expandedObject->SetActive(!expandedObject->activeSelf());
    });
    UiRect::Of(&toggle->object())->Stretch();
    expandedObject->SetActive(false);
    // Shown in the section's place while the way is closed.
    UiRect* fees = Block(list, name + "FeesToHigh", 70);
    Label(fees, "Text", title + ": fees are too high right now", 34, WARN, {0.5f, 0.5f}, {0, 0}, {980, 60});
    return {&section->object(), expandedObject, &fees->object()};
}

// The page itself: its heading, the close button, the loader, and the controller on the page.
struct Page {
    UiImage* page;
    WithdrawUIController* controller;
};
Page BuildPage(App& app, Object* canvasObject) {
    if (!canvasObject) canvasObject = &Ui::CreateCanvas(app, "WithdrawCanvas", {1080, 1920}, 0.5f, 20)->object();
    UiImage* page = Ui::CreatePanel(canvasObject, "WithdrawPage", PAGE);
    page->object().AddComponent<WithdrawHTTPService>();
    auto* c = page->object().AddComponent<WithdrawUIController>();
    c->entireWithdrawPage = &page->object();
    Label(page, "Heading", "Cash Out", 72, Color::White(), {0.5f, 1}, {0, -80}, {900, 110});
    MakeButton(page, "CloseButton", "Close", {1, 1}, {-30, -40}, {220, 90}, Color::Hex(0x3A4A5A),
               [p = &page->object()] { p->SetActive(false); });

    UiRect* loader = Ui::CreateElement(page, "Loader", {600, 120});
    Label(loader, "Text", "Loading...", 56, MUTED, {0.5f, 0.5f}, {0, 0});
    c->loader = &loader->object();
    return {page, c};
}

// The scrolling list that holds the notices, the ways, the pending request and the history.
Object* BuildList(UiImage* page, WithdrawUIController* c) {
    ScrollView* scroll = Ui::CreateScrollView(page, "Content", {1000, 1640});
    UiRect::Of(&scroll->object())->Place({0.5f, 1}, {0, -180}, {1000, 1640});
    c->withdrawRootContentPanel = &scroll->object();
    Object* list = &scroll->content->object();
    if (auto* layout = list->GetComponent<VerticalLayout>()) layout->spacing = 16;
    return list;
}

void BuildNotices(Object* list, WithdrawUIController* c) {
    UiRect* header = Block(list, "WithdrawHeader", 90);
    Label(header, "Text", "Choose how to cash out your whole balance", 40, MUTED, {0.5f, 0.5f}, {0, 0}, {980, 80});
    c->withdrawHeader = &header->object();
    UiRect* notAvailable = Block(list, "WithdrawNotAvailable", 160, CARD);
    c->withdrawNotAvailableText = Label(notAvailable, "Text", WithdrawUIController::NotAvailableText(
                                                                  WithdrawUIController::MIN_WITHDRAW_POINTS),
                                        46, ACCENT, {0.5f, 0.5f}, {0, 0}, {980, 120});
    c->withdrawNotAvailable = &notAvailable->object();
    UiRect* fees = Block(list, "FeesToHighWarning", 90);
    Label(fees, "Text", "Some ways are closed while their fees are too high", 36, WARN, {0.5f, 0.5f}, {0, 0},
          {980, 80});
    c->feesToHighWarning = &fees->object();
}

// Coinbase and PayPal: an e-mail address and one estimate each.
struct EmailWaySlots {
    Ref<Object>& section;
    Ref<Object>& expanded;
    Ref<Object>& feesToHigh;
    Ref<InputField>& field;
    Ref<Text>& estimate;
    void (WithdrawUIController::*send)();
};
void BuildEmailWay(Object* list, WithdrawUIController* c, const std::string& name, const std::string& title, Color color,
                   EmailWaySlots slots) {
    Way way = MakeWay(list, name, title, color);
    slots.section = way.section;
    slots.expanded = way.expanded;
    slots.feesToHigh = way.feesToHigh;
    // The estimate, the address and the button, top to bottom, apart.
    way.expanded->GetComponent<UiRect>()->sizeDelta.y = 380;
    slots.estimate = Label(way.expanded, "Estimate", "", 52, ACCENT, {0.5f, 1}, {0, -30});
    InputField* input = Ui::CreateInputField(way.expanded, "Email", title + " e-mail address", {900, 100});
    UiRect::Of(&input->object())->Place({0.5f, 0.5f}, {0, 0}, {900, 100});
    slots.field = input;
    MakeButton(way.expanded, "SendButton", "Cash out", {0.5f, 0}, {0, 30}, {420, 100}, GREEN,
               [self = Ref<WithdrawUIController>(c), send = slots.send] {
                   if (WithdrawUIController* w = self.get()) (w->*send)();
               });
}

// The blockchain: a wallet, and a slider between the ETH and the USDT estimate.
void BuildBlockchainWay(Object* list, WithdrawUIController* c) {
    Way chain = MakeWay(list, "Blockchain", "ETH / USDT", BLOCKCHAIN);
    chain.expanded->GetComponent<UiRect>()->sizeDelta.y = 440;
    c->blockchainSection = chain.section;
    c->blockchainSectionExpanded = chain.expanded;
    c->feesToHigh_Blockchain = chain.feesToHigh;
    UiRect* ethPanel = Ui::CreateElement(chain.expanded, "ETHEstimatePanel", {900, 80});
    ethPanel->Place({0.5f, 1}, {0, -30}, {900, 80});
    c->blockchainETHEstimate = Label(ethPanel, "Estimate", "", 52, ACCENT, {0.5f, 0.5f}, {0, 0});
    c->blockchainETHEstimatePanel = &ethPanel->object();
    UiRect* usdtPanel = Ui::CreateElement(chain.expanded, "USDTEstimatePanel", {900, 80});
    usdtPanel->Place({0.5f, 1}, {0, -30}, {900, 80});
    c->blockchainUSDTEstimate = Label(usdtPanel, "Estimate", "", 52, ACCENT, {0.5f, 0.5f}, {0, 0});
    c->blockchainUSDTEstimatePanel = &usdtPanel->object();
    usdtPanel->object().SetActive(false);
    Slider* slider = Ui::CreateSlider(chain.expanded, "EthToUsdtSlider", 0, 1, 0, {300, 60});
    slider->wholeNumbers = true;
    UiRect::Of(&slider->object())->Place({0.5f, 1}, {0, -125}, {300, 60});
    Label(chain.expanded, "EthLabel", "ETH", 40, Color::White(), {0.5f, 1}, {-240, -125}, {140, 60});
    Label(chain.expanded, "UsdtLabel", "USDT", 40, Color::White(), {0.5f, 1}, {240, -125}, {140, 60});
    c->ethToUsdtSlider = slider;
    slider->onValueChanged += [self = Ref<WithdrawUIController>(c)](float) {
        if (WithdrawUIController* w = self.get()) w->toggleEthUsdt();
    };
    InputField* wallet = Ui::CreateInputField(chain.expanded, "Wallet", "ERC-20 wallet address (0x...)", {900, 100});
    UiRect::Of(&wallet->object())->Place({0.5f, 0}, {0, 140}, {900, 100});
    c->blockchainWallet = wallet;
    MakeButton(chain.expanded, "SendButton", "Cash out", {0.5f, 0}, {0, 30}, {420, 100}, GREEN,
               [self = Ref<WithdrawUIController>(c)] {
                   if (WithdrawUIController* w = self.get()) w->RequestBlockchainWithdraw();
               });
}

// The pending request: the way's colour strip, what and when, and its copy buttons.
void BuildPending(Object* list, WithdrawUIController* c) {
    UiRect* pending = Block(list, "PendingSection", 470, CARD);
    c->pendingSection = &pending->object();
    UiRect* pendingPanel = Ui::CreateElement(pending, "PendingWithdraw", {1000, 470});
    pendingPanel->Stretch();
    auto* p = pendingPanel->object().AddComponent<PendingWithdrawUIController>();
    c->pendingWithdrawUIController = p;
    for (auto [name, color, slot] : {std::tuple{"GradientBlockchain", BLOCKCHAIN, &p->gradientBlockchain},
                                     std::tuple{"GradientPayPal", PAYPAL, &p->gradientPayPal},
                                     std::tuple{"GradientCoinbase", COINBASE, &p->gradientCoinbase}}) {
        UiImage* bar = Ui::CreateImage(pendingPanel, name, nullptr, {1000, 100}, color);
        UiRect::Of(&bar->object())->Place({0.5f, 1}, {0, 0}, {1000, 100});
        *slot = &bar->object();
    }
    p->typeText = Label(pendingPanel, "Type", "", 52, Color::White(), {0.5f, 1}, {0, -50});
    Label(pendingPanel, "Status", "Cash out pending", 40, MUTED, {0.5f, 1}, {0, -130});
    p->amountText = Label(pendingPanel, "Amount", "", 64, ACCENT, {0.5f, 1}, {0, -210});
    p->dateText = Label(pendingPanel, "Date", "", 36, MUTED, {0.5f, 1}, {0, -280});
    Ref<PendingWithdrawUIController> pendingRef(p);
    Button* receiver = MakeButton(pendingPanel, "CopyReceiverButton", "", {0.5f, 0}, {-230, 30}, {420, 90}, COPY,
                                  [pendingRef] {
                                      if (auto* q = pendingRef.get()) q->CopyReceiver();
                                  });
    p->copyReceiverText = receiver->object().FindChild("Label")->GetComponent<Text>();
    Button* transaction = MakeButton(pendingPanel, "TransactionButton", "", {0.5f, 0}, {230, 30}, {420, 90}, COPY,
                                     [pendingRef] {
                                         if (auto* q = pendingRef.get()) q->CopyTransaction();
                                     });
    p->copyTransactionText = transaction->object().FindChild("Label")->GetComponent<Text>();
    p->transactionButton = &transaction->object();
}

// One finished cash-out of the history: the way's mark, the date, the amount, its status.
Template HistoryRowTemplate() {
    return [](App& a) {
        Object* row = a.CreateObject("WithdrawHistoryItem");
        UiRect* r = UiRect::Of(row);
        r->sizeDelta = {1000, 150};
        row->AddComponent<UiImage>()->color = CARD;
        auto* item = row->AddComponent<WithdrawHistoryItemUIController>();
        item->date = Label(row, "Date", "", 34, MUTED, {0, 1}, {220, -30}, {400, 60});
        item->amountText = Label(row, "Amount", "", 44, ACCENT, {0, 0}, {300, 30}, {560, 70});
        for (auto [name, color, slot] : {std::tuple{"TypeCoinbase", COINBASE, &item->typeCoinbase},
                                         std::tuple{"TypeBlockchain", BLOCKCHAIN, &item->typeBlockchain},
                                         std::tuple{"TypePaypal", PAYPAL, &item->typePaypal}}) {
            UiImage* mark = Ui::CreateImage(row, name, nullptr, {16, 150}, color);
            UiRect::Of(&mark->object())->Place({0, 0.5f}, {8, 0}, {16, 150});
            *slot = &mark->object();
        }
        item->statusCompleted = &Label(row, "StatusCompleted", "Completed", 36, GREEN, {1, 1}, {-150, -30}, {260, 60})->object();
        item->statusFailed = &Label(row, "StatusFailed", "Failed", 36, WARN, {1, 1}, {-150, -30}, {260, 60})->object();
        Ref<WithdrawHistoryItemUIController> itemRef(item);
        MakeButton(row, "CopyTransactionButton", "Copy ID", {1, 0}, {-130, 20}, {220, 70}, Color::Hex(0x3A4A5A),
                   [itemRef] {
                       if (auto* i = itemRef.get()) i->CopyTransactionId();
                   });
        return row;
    };
}

void BuildHistory(Object* list, WithdrawUIController* c) {
    UiRect* historyHeader = Block(list, "HistorySectionHeader", 80);
    Label(historyHeader, "Text", "History", 48, Color::White(), {0.5f, 0.5f}, {0, 0});
    c->historyTotalText = Label(historyHeader, "Total", "", 36, MUTED, {1, 0.5f}, {-150, 0}, {280, 60});
    c->historySectionHeader = &historyHeader->object();
    UiRect* noWithdraws = Block(list, "HistoryNoWithdraws", 80);
    Label(noWithdraws, "Text", "No cash outs yet", 40, MUTED, {0.5f, 0.5f}, {0, 0});
    c->historyNoWithdraws = &noWithdraws->object();
    noWithdraws->object().SetActive(false);
    c->withdrawItemListRoot = list;
    c->withdrawHistoryDataTemplate = HistoryRowTemplate();
    // Older cash-outs come a page at a time; the controller keeps this below the rows.
    UiRect* more = Block(list, "HistoryMore", 110);
    Ref<WithdrawUIController> ref(c);
    MakeButton(more, "HistoryMoreButton", "More", {0.5f, 0.5f}, {0, 0}, {360, 90}, Color::Hex(0x3A4A5A), [ref] {
        if (auto* w = ref.get()) w->LoadMoreWithdrawHistory();
    });
    c->historyMoreButton = &more->object();
    more->object().SetActive(false);
}

} // namespace

WithdrawUIController* WithdrawScreen::Build(App& app, Object* canvasObject) {
    App::BuildScope scope(app);
    const Page page = BuildPage(app, canvasObject);
    WithdrawUIController* c = page.controller;
    Object* list = BuildList(page.page, c);
    BuildNotices(list, c);
    BuildEmailWay(list, c, "Coinbase", "Coinbase", COINBASE,
                  {c->coinbaseSection, c->coinbaseSectionExpanded, c->feesToHigh_Coinbase, c->coinbaseEmail,
                   c->coinbaseEstimate, &WithdrawUIController::RequestCoinbaseWithdraw});
    BuildEmailWay(list, c, "PayPal", "PayPal", PAYPAL,
                  {c->paypalSection, c->paypalSectionExpanded, c->feesToHigh_PayPal, c->paypalEmail, c->paypalEstimate,
                   &WithdrawUIController::RequestPayPalWithdraw});
    BuildBlockchainWay(list, c);
    BuildPending(list, c);
    BuildHistory(list, c);

    c->clearUI();
    page.page->object().SetActive(false);
    return c;
}

} // namespace skewer

#include "withdraw/WithdrawScreen.hpp"

#include <functional>
#include <string>

#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"
#include "look/GameUi.hpp"
#include "look/UiArt.hpp"
#include "withdraw/PendingWithdrawUIController.hpp"
#include "withdraw/WithdrawHTTPService.hpp"
#include "withdraw/WithdrawHistoryItemUIController.hpp"
#include "withdraw/WithdrawUIController.hpp"

namespace skewer {

namespace {

// The game's colours: the home screen's backdrop, its cards and buttons.
const Color PAGE = Color::Hex(0x1B1F33);
const Color CARD = Color::White();  // the card picture carries its own colours
const Color ACCENT = GameUi::ACCENT;
const Color GREEN = GameUi::GREEN;
const Color MUTED = Color::Hex(0xBBBFD6);
const Color COPY = Color::Hex(0x4A4F6A);  // the copy buttons, the grey of the home screen's small menu
const Color TRACK = Color::Hex(0x12152A);
const Color WARN = Color::Hex(0xF08A3C);
const Color BLOCKCHAIN = Color::Hex(0x5B4B9A);
const Color PAYPAL = Color::Hex(0x1F5FAF);
const Color COINBASE = Color::Hex(0x1652F0);

// Captions and sentences in the reading face.
Text* Label(UiParent parent, const std::string& name, const std::string& text, int size, Color color, Vec2 anchor,
            Vec2 pos, Vec2 box = {900, 80}) {
    return GameUi::Body(parent, name.c_str(), text, size, color, anchor, pos, box, true);
}
// Titles and amounts in the display face.
Text* Title(UiParent parent, const std::string& name, const std::string& text, int size, Color color, Vec2 anchor,
            Vec2 pos, Vec2 box = {900, 100}) {
    return GameUi::Title(parent, name.c_str(), text, size, color, anchor, pos, box);
}

// A block of the page's list: an element of the page's width and the given height, on one of the
// game's cards when `card` is set.
UiRect* Block(UiParent parent, const std::string& name, float height, bool card = false) {
    if (card) {
        UiImage* image = Ui::CreateImage(parent, name, UiArt::Card(), {1000, height}, CARD);
        image->raycastTarget = false;
        return UiRect::Of(&image->object());
    }
    return Ui::CreateElement(parent, name, {1000, height});
}

// One of the game's raised buttons, placed at `anchor`.
Button* MakeButton(UiParent parent, const std::string& name, const std::string& label, Vec2 anchor, Vec2 pos,
                   Vec2 size, Color color, std::function<void()> onClick) {
    Button* b = GameUi::MakeButton(parent, name.c_str(), label.c_str(), {0, 0}, size, color, std::move(onClick));
    UiRect::Of(&b->object())->Place(anchor, pos, size);
    return b;
}

// A copy button named for what it copies: "COPY" over the name of the thing; returns the name's
// label.
Text* CopyButton(UiParent parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size, std::function<void()> onCopy,
                 Object** buttonOut) {
    Button* b = MakeButton(parent, name, "", anchor, pos, size, COPY, std::move(onCopy));
    if (buttonOut) *buttonOut = &b->object();
    Label(b, "Copy", "COPY", 32, MUTED, {0.5f, 1}, {0, -14}, {size.x - 20, 44});
    return Title(b, "What", "", 44, Color::White(), {0.5f, 0}, {0, 22}, {size.x - 20, 60});
}

// The collapsed form of a way is a bar that opens its expanded form (and closes the others).
struct Way {
    // The three are siblings in the list and not nested, so hiding `section` leaves `expanded` as
    // it was. Code that takes a way off the page has to hide both, as clearUI does.
    Object* section;
    Object* expanded;
    Object* feesToHigh;
};
Way MakeWay(UiParent list, WithdrawUIController* c, const std::string& name, const std::string& title, Color color) {
    UiRect* section = Block(list, name + "Section", 130);
    UiRect* expanded = Block(list, name + "SectionExpanded", 330, true);
    Ref<Object> expandedObject(&expanded->object());
    MakeButton(section, "Toggle", title, {0.5f, 0.5f}, {0, 0}, {1000, 130}, color,
               [self = Ref<WithdrawUIController>(c), expandedObject] {
                   if (WithdrawUIController* w = self.get()) w->ToggleWaySection(expandedObject);
               });
    expanded->object().SetActive(false);
    // Shown in the section's place while the way is closed.
    UiRect* fees = Block(list, name + "FeesToHigh", 100);
    Label(fees, "Text", title + ": fees are too high right now", 34, WARN, {0.5f, 0.5f}, {0, 0}, {900, 100})->wrap = true;
    return {&section->object(), &expanded->object(), &fees->object()};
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
    Title(page, "Heading", "Cash Out", 84, Color::White(), {0.5f, 1}, {0, -45}, {560, 120});
    MakeButton(page, "CloseButton", "Close", {1, 1}, {-30, -45}, {220, 110}, COPY,
               [p = &page->object()] { p->SetActive(false); });

    UiRect* loader = Ui::CreateElement(page, "Loader", {600, 320});
    GameUi::LoadingMark(loader, "Mark", {170, 170});
    Label(loader, "Text", "Loading...", 52, MUTED, {0.5f, 0}, {0, 0}, {600, 80});
    c->loader = &loader->object();
    return {page, c};
}

// The scrolling list that holds the balance, the notices, the ways, the pending request and the
// history; it reaches from under the heading to the page's bottom in a window of any shape.
Object* BuildList(UiImage* page, WithdrawUIController* c) {
    ScrollView* scroll = Ui::CreateScrollView(page, "Content", {1000, 1640});
    UiRect* rect = UiRect::Of(&scroll->object());
    rect->SetAnchors({0.5f, 0}, {0.5f, 1});
    rect->pivot = {0.5f, 1};
    rect->anchoredPosition = {0, -180};
    rect->sizeDelta = {1000, -200};
    c->withdrawRootContentPanel = &scroll->object();
    Object* list = &scroll->content->object();
    if (auto* layout = list->GetComponent<VerticalLayout>()) layout->spacing = 16;
    return list;
}

// The balance and the way to the minimum, at the top of the list.
void BuildBalance(Object* list, WithdrawUIController* c) {
    UiRect* card = Block(list, "BalanceCard", 310, true);
    Label(card, "Caption", "YOUR BALANCE", 38, MUTED, {0.5f, 1}, {0, -26}, {940, 50});
    c->balanceText = Title(card, "Balance", "0 points", 76, Color::White(), {0.5f, 1}, {0, -78}, {940, 100});
    c->toMinimumText = Label(card, "ToMinimum", "", 40, ACCENT, {0.5f, 0}, {0, 96}, {940, 56});
    UiImage* track = Ui::CreateImage(card, "ToMinimumTrack", nullptr, {860, 26}, TRACK);
    UiRect::Of(&track->object())->Place({0.5f, 0}, {0, 50}, {860, 26});
    UiImage* bar = Ui::CreateImage(track, "ToMinimumBar", nullptr, {860, 26}, GREEN);
    UiRect::Of(&bar->object())->Stretch();
    bar->fillMode = FillMode::Horizontal;
    bar->fillAmount = 0;
    c->toMinimumBar = bar;
}

void BuildNotices(Object* list, WithdrawUIController* c) {
    // The notices wrap: the smallest window draws their text larger than its share of the page.
    UiRect* header = Block(list, "WithdrawHeader", 100);
    Label(header, "Text", "Choose how to cash out your balance", 38, MUTED, {0.5f, 0.5f}, {0, 0}, {900, 100})->wrap =
        true;
    c->withdrawHeader = &header->object();
    UiRect* notAvailable = Block(list, "WithdrawNotAvailable", 160, true);
    c->withdrawNotAvailableText = Title(notAvailable, "Text", WithdrawUIController::NotAvailableText(
                                                                  WithdrawUIController::MIN_WITHDRAW_POINTS),
                                        50, ACCENT, {0.5f, 0.5f}, {0, 0}, {940, 120});
    c->withdrawNotAvailable = &notAvailable->object();
    UiRect* fees = Block(list, "FeesToHighWarning", 110);
    Label(fees, "Text", "Some ways are closed while their fees are too high", 36, WARN, {0.5f, 0.5f}, {0, 0},
          {900, 100})->wrap = true;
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
    Way way = MakeWay(list, c, name, title, color);
    slots.section = way.section;
    slots.expanded = way.expanded;
    slots.feesToHigh = way.feesToHigh;
    // The estimate, the address and the button, top to bottom, apart.
    way.expanded->GetComponent<UiRect>()->sizeDelta.y = 380;
    slots.estimate = Title(way.expanded, "Estimate", "", 56, ACCENT, {0.5f, 1}, {0, -30}, {900, 90});
    InputField* input = GameUi::Field(way.expanded, "Email", title + " e-mail address", {900, 100});
    UiRect::Of(&input->object())->Place({0.5f, 0.5f}, {0, 0}, {900, 100});
    slots.field = input;
    MakeButton(way.expanded, "SendButton", "Cash out", {0.5f, 0}, {0, 30}, {420, 100}, GREEN,
               [self = Ref<WithdrawUIController>(c), send = slots.send] {
                   if (WithdrawUIController* w = self.get()) (w->*send)();
               });
}

// The blockchain: a wallet, and a slider between the ETH and the USDT estimate.
void BuildBlockchainWay(Object* list, WithdrawUIController* c) {
    Way chain = MakeWay(list, c, "Blockchain", "ETH / USDT", BLOCKCHAIN);
    chain.expanded->GetComponent<UiRect>()->sizeDelta.y = 440;
    c->blockchainSection = chain.section;
    c->blockchainSectionExpanded = chain.expanded;
    c->feesToHigh_Blockchain = chain.feesToHigh;
    UiRect* ethPanel = Ui::CreateElement(chain.expanded, "ETHEstimatePanel", {900, 80});
    ethPanel->Place({0.5f, 1}, {0, -30}, {900, 80});
    c->blockchainETHEstimate = Title(ethPanel, "Estimate", "", 56, ACCENT, {0.5f, 0.5f}, {0, 0}, {900, 80});
    c->blockchainETHEstimatePanel = &ethPanel->object();
    UiRect* usdtPanel = Ui::CreateElement(chain.expanded, "USDTEstimatePanel", {900, 80});
    usdtPanel->Place({0.5f, 1}, {0, -30}, {900, 80});
    c->blockchainUSDTEstimate = Title(usdtPanel, "Estimate", "", 56, ACCENT, {0.5f, 0.5f}, {0, 0}, {900, 80});
    c->blockchainUSDTEstimatePanel = &usdtPanel->object();
    usdtPanel->object().SetActive(false);
    // A switch between the two coins: a tap flips it, like the game's other switches.
    Slider* slider = GameUi::SwitchSlider(chain.expanded, "EthToUsdtSlider", false, {0, 0}, {190, 80});
    UiRect::Of(&slider->object())->Place({0.5f, 1}, {0, -125}, {190, 80});
    Label(chain.expanded, "EthLabel", "ETH", 40, Color::White(), {0.5f, 1}, {-240, -125}, {140, 60});
    Label(chain.expanded, "UsdtLabel", "USDT", 40, Color::White(), {0.5f, 1}, {240, -125}, {140, 60});
    c->ethToUsdtSlider = slider;
    slider->onValueChanged += [self = Ref<WithdrawUIController>(c)](float) {
        if (WithdrawUIController* w = self.get()) w->toggleEthUsdt();
    };
    InputField* wallet = GameUi::Field(chain.expanded, "Wallet", "ERC-20 wallet address (0x...)", {900, 100});
    UiRect::Of(&wallet->object())->Place({0.5f, 0}, {0, 140}, {900, 100});
    c->blockchainWallet = wallet;
    MakeButton(chain.expanded, "SendButton", "Cash out", {0.5f, 0}, {0, 30}, {420, 100}, GREEN,
               [self = Ref<WithdrawUIController>(c)] {
                   if (WithdrawUIController* w = self.get()) w->RequestBlockchainWithdraw();
               });
}

// The pending request: the way's colour strip with its name inside, what and when, and a copy
// button for each of its destination and transaction.
void BuildPending(Object* list, WithdrawUIController* c) {
    constexpr float HEIGHT = 620, STRIP = 120;
    UiRect* pending = Block(list, "PendingSection", HEIGHT, true);
    c->pendingSection = &pending->object();
    UiRect* pendingPanel = Ui::CreateElement(pending, "PendingWithdraw", {1000, HEIGHT});
    pendingPanel->Stretch();
    auto* p = pendingPanel->object().AddComponent<PendingWithdrawUIController>();
    c->pendingWithdrawUIController = p;
    for (auto [name, color, slot] : {std::tuple{"GradientBlockchain", BLOCKCHAIN, &p->gradientBlockchain},
                                     std::tuple{"GradientPayPal", PAYPAL, &p->gradientPayPal},
                                     std::tuple{"GradientCoinbase", COINBASE, &p->gradientCoinbase}}) {
        UiImage* bar = Ui::CreateImage(pendingPanel, name, UiArt::Pill(), {960, STRIP}, color);
        UiRect::Of(&bar->object())->Place({0.5f, 1}, {0, -14}, {960, STRIP});
        bar->raycastTarget = false;
        *slot = &bar->object();
    }
    p->typeText = Title(pendingPanel, "Type", "", 60, Color::White(), {0.5f, 1}, {0, -34}, {860, STRIP - 40});
    Label(pendingPanel, "Status", "Cash out pending", 42, MUTED, {0.5f, 1}, {0, -STRIP - 34}, {900, 56});
    p->amountText = Title(pendingPanel, "Amount", "", 72, ACCENT, {0.5f, 1}, {0, -STRIP - 96}, {900, 96});
    p->dateText = Label(pendingPanel, "Date", "", 40, MUTED, {0.5f, 1}, {0, -STRIP - 200}, {900, 56});
    Ref<PendingWithdrawUIController> pendingRef(p);
    p->copyReceiverText = CopyButton(pendingPanel, "CopyReceiverButton", {0.5f, 0}, {-240, 30}, {460, 140},
                                     [pendingRef] {
                                         if (auto* q = pendingRef.get()) q->CopyReceiver();
                                     },
                                     nullptr);
    Object* transaction = nullptr;
    p->copyTransactionText = CopyButton(pendingPanel, "TransactionButton", {0.5f, 0}, {240, 30}, {460, 140},
                                        [pendingRef] {
                                            if (auto* q = pendingRef.get()) q->CopyTransaction();
                                        },
                                        &transaction);
    p->transactionButton = transaction;
}

// One finished cash-out of the history, in three lines on the left (the way and its outcome, the
// amount, the date) and the copy button at the bottom right, apart at every window shape.
Template HistoryRowTemplate() {
    return [](App& a) {
        Object* row = a.CreateObject("WithdrawHistoryItem");
        UiRect* r = UiRect::Of(row);
        r->sizeDelta = {1000, 260};
        auto* card = row->AddComponent<UiImage>();
        card->sprite = UiArt::Card();
        card->raycastTarget = false;
        auto* item = row->AddComponent<WithdrawHistoryItemUIController>();
        for (auto [name, label, color, slot] : {std::tuple{"TypeCoinbase", "Coinbase", COINBASE, &item->typeCoinbase},
                                                std::tuple{"TypeBlockchain", "Blockchain", BLOCKCHAIN, &item->typeBlockchain},
                                                std::tuple{"TypePaypal", "PayPal", PAYPAL, &item->typePaypal}}) {
            UiImage* mark = Ui::CreateImage(row, name, UiArt::Pill(), {300, 64}, color);
            UiRect::Of(&mark->object())->Place({0, 1}, {34, -28}, {300, 64});
            mark->raycastTarget = false;
            Label(mark, "Name", label, 40, Color::White(), {0.5f, 0.5f}, {0, 0}, {270, 56});
            *slot = &mark->object();
        }
        Text* completed = Label(row, "StatusCompleted", "Completed", 42, GREEN, {1, 1}, {-34, -32}, {320, 56});
        completed->alignment = TextAlign::Right;
        item->statusCompleted = &completed->object();
        Text* failed = Label(row, "StatusFailed", "Failed", 42, WARN, {1, 1}, {-34, -32}, {320, 56});
        failed->alignment = TextAlign::Right;
        item->statusFailed = &failed->object();
        item->amountText = Title(row, "Amount", "", 54, ACCENT, {0, 1}, {34, -104}, {640, 72});
        item->amountText->alignment = TextAlign::Left;
        item->date = Label(row, "Date", "", 40, MUTED, {0, 1}, {34, -184}, {640, 52});
        item->date->alignment = TextAlign::Left;
        Ref<WithdrawHistoryItemUIController> itemRef(item);
        Button* copy = MakeButton(row, "CopyTransactionButton", "Copy ID", {1, 0}, {-34, 28}, {260, 100}, COPY, [itemRef] {
            if (auto* i = itemRef.get()) i->CopyTransactionId();
        });
        if (Text* label = copy->object().FindChild("Label")->GetComponent<Text>()) label->fontSize = 44;
        item->copyTransactionButton = &copy->object();
        return row;
    };
}

void BuildHistory(Object* list, WithdrawUIController* c) {
    UiRect* historyHeader = Block(list, "HistorySectionHeader", 80);
    Title(historyHeader, "Text", "History", 56, Color::White(), {0, 0.5f}, {30, 0}, {440, 76})->alignment =
        TextAlign::Left;
    c->historyTotalText = Label(historyHeader, "Total", "", 40, MUTED, {1, 0.5f}, {-30, 0}, {440, 60});
    c->historyTotalText->alignment = TextAlign::Right;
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
    MakeButton(more, "HistoryMoreButton", "More", {0.5f, 0.5f}, {0, 0}, {360, 100}, COPY, [ref] {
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
    BuildBalance(list, c);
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

/*
 * Lets the user describe one breakpoint and turns the fields into a Breakpoint when OK is pressed.
 * The constructor builds a row for every field, and showFields leaves visible those that the
 * chosen kind uses. Accepting reads the same kind again, takes over just its fields, and either
 * stores the result and closes or shows an error and stays open. The combo boxes carry the enum
 * values as item data, which ties the shown choices to the result.
 */
#include "debugging/BreakpointDialog.h"

#include "debugging/BreakpointText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A byte's field in hexadecimal, as the books write vectors and AH.
QSpinBox* ByteField(const QString& name, QWidget* parent) {
    auto* field = new QSpinBox(parent);
    field->setObjectName(name);
    // The range matches a byte, so the casts to uint8_t in accept lose nothing.
    field->setRange(0, 0xFF);
    // Typing is read in this base too: 21 entered here is 33, shown as 21h.
    field->setDisplayIntegerBase(16);
    field->setSuffix(QStringLiteral("h"));
    return field;
}

} // namespace

BreakpointDialog::BreakpointDialog(QWidget* parent)
    : QDialog(parent), m_kind(new QComboBox(this)), m_address(new QLineEdit(this)),
      m_length(new QSpinBox(this)), m_access(new QComboBox(this)),
      m_vector(ByteField(QStringLiteral("BreakpointVector"), this)),
      m_withAh(new QCheckBox(QStringLiteral("仅当 AH ="), this)),
      m_ah(ByteField(QStringLiteral("BreakpointAh"), this)), m_mode(new QComboBox(this)),
      m_condition(new QLineEdit(this)), m_error(new QLabel(this)), m_form(new QFormLayout),
      m_interrupt(new QWidget(this)) {
    setObjectName(QStringLiteral("BreakpointDialog"));
    setWindowTitle(QStringLiteral("添加断点"));
    m_kind->setObjectName(QStringLiteral("BreakpointKind"));
    // The enum value travels as item data, so the texts and their order can change without
    // touching showFields or accept. The first item is the one chosen at the start.
    m_kind->addItem(QStringLiteral("地址"), int(Breakpoint::Kind::Address));
    m_kind->addItem(QStringLiteral("中断"), int(Breakpoint::Kind::Interrupt));
    m_kind->addItem(QStringLiteral("模式切换"), int(Breakpoint::Kind::ModeChange));
    m_kind->addItem(QStringLiteral("监视内存"), int(Breakpoint::Kind::Watch));
    m_address->setObjectName(QStringLiteral("BreakpointAddress"));
    m_address->setPlaceholderText(QStringLiteral("0000:7C00、7C00h、p 7C00h"));
    m_length->setObjectName(QStringLiteral("BreakpointLength"));
    m_length->setRange(1, 0x10000);
    m_length->setSuffix(QStringLiteral(" 字节"));
    m_access->setObjectName(QStringLiteral("BreakpointAccess"));
    for (const Breakpoint::Access access :
         {Breakpoint::Access::Write, Breakpoint::Access::Read, Breakpoint::Access::Any})
        m_access->addItem(BreakpointAccessText(access), int(access));
    m_withAh->setObjectName(QStringLiteral("BreakpointWithAh"));
    // The box starts unticked and toggled fires only on a change, so the matching state has to be
    // set by hand here.
    m_ah->setEnabled(false);
    connect(m_withAh, &QCheckBox::toggled, m_ah, &QWidget::setEnabled);
    m_mode->setObjectName(QStringLiteral("BreakpointMode"));
    for (const Breakpoint::Mode mode :
         {Breakpoint::Mode::Protected, Breakpoint::Mode::Real, Breakpoint::Mode::PagingOn,
          Breakpoint::Mode::PagingOff, Breakpoint::Mode::Any})
        m_mode->addItem(BreakpointModeText(mode), int(mode));
    m_condition->setObjectName(QStringLiteral("BreakpointCondition"));
    m_condition->setPlaceholderText(QStringLiteral("如 ax == 5；空着则每次都停"));
    m_error->setObjectName(QStringLiteral("BreakpointError"));
    m_error->setStyleSheet(QStringLiteral("color: #C01010"));
    m_error->setWordWrap(true);
    m_error->hide();

    auto* form = m_form;
    form->addRow(QStringLiteral("类型："), m_kind);
    form->addRow(QStringLiteral("地址："), m_address);
    form->addRow(QStringLiteral("长度："), m_length);
    form->addRow(QStringLiteral("访问："), m_access);
    // Vector, tick box and AH sit in one container widget, which the form treats as a single row
    // that can be hidden as a whole. Without margins it lines up with the other rows.
    auto* interrupt = new QHBoxLayout(m_interrupt);
    interrupt->setContentsMargins(0, 0, 0, 0);
    interrupt->addWidget(m_vector);
    interrupt->addWidget(m_withAh);
    interrupt->addWidget(m_ah);
    form->addRow(QStringLiteral("中断号："), m_interrupt);
    form->addRow(QStringLiteral("切换："), m_mode);
    form->addRow(QStringLiteral("条件："), m_condition);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // QDialog::accept is virtual, so OK reaches the checks in BreakpointDialog::accept, not the
    // base version directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    // Connected after the items were added, so the first selection has sent no signal here; the
    // call at the end sets the rows for it.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &BreakpointDialog::showFields);
    // textEdited comes from the user's typing, so the message goes as soon as the address is being
    // corrected.
    connect(m_address, &QLineEdit::textEdited, m_error, &QWidget::hide);
    showFields();
}

// Hides a row together with its label. Hidden fields keep what was entered, so switching the kind
// back brings it up again. The condition row is left alone, as it applies to each kind.
void BreakpointDialog::showFields() {
    const auto kind = Breakpoint::Kind(m_kind->currentData().toInt());
    QFormLayout* form = m_form;
    const bool address = kind == Breakpoint::Kind::Address || kind == Breakpoint::Kind::Watch;
    form->setRowVisible(m_address, address);
    form->setRowVisible(m_length, kind == Breakpoint::Kind::Watch);
    form->setRowVisible(m_access, kind == Breakpoint::Kind::Watch);
    form->setRowVisible(m_interrupt, kind == Breakpoint::Kind::Interrupt);
    form->setRowVisible(m_mode, kind == Breakpoint::Kind::ModeChange);
    m_error->hide();
}

// Builds the breakpoint in a local and assigns m_breakpoint only at the end, so a refused input
// leaves the earlier value. Fields that the kind does not use keep the defaults of Breakpoint.
void BreakpointDialog::accept() {
    Breakpoint breakpoint;
    breakpoint.kind = Breakpoint::Kind(m_kind->currentData().toInt());
    // Passed on as text and not parsed here; blanks alone count as no condition.
    breakpoint.condition = m_condition->text().trimmed();
    switch (breakpoint.kind) {
    case Breakpoint::Kind::Address:
    case Breakpoint::Kind::Watch: {
        QString why;
        const auto address = ParseBreakpointAddress(m_address->text(), &why);
        // A logical address parses well but is refused for a watch, through the same message path
        // as a failed parse. 0000:7C00 is thus accepted for the address kind and not for this one.
        if (address && breakpoint.kind == Breakpoint::Kind::Watch &&
            address->space == AddressSpace::Logical)
            why = QStringLiteral("监视的范围须是线性或物理地址（如 7C00h、p 7C00h）。");
        // An empty why is what lets the code go on to *address, so a failed parse has to leave a
        // reason in it. Returning without calling the base accept keeps the dialog open.
        if (!why.isEmpty()) {
            m_error->setText(why);
            m_error->show();
            m_address->setFocus();
            return;
        }
        breakpoint.address = *address;
        if (breakpoint.kind == Breakpoint::Kind::Watch) {
            breakpoint.length = static_cast<std::uint32_t>(m_length->value());
            breakpoint.access = Breakpoint::Access(m_access->currentData().toInt());
        }
        break;
    }
    case Breakpoint::Kind::Interrupt:
        breakpoint.vector = static_cast<std::uint8_t>(m_vector->value());
        // Without the tick ah stays as a new Breakpoint has it, whatever number the disabled field
        // shows.
        if (m_withAh->isChecked())
            breakpoint.ah = static_cast<std::uint8_t>(m_ah->value());
        break;
    case Breakpoint::Kind::ModeChange:
        breakpoint.mode = Breakpoint::Mode(m_mode->currentData().toInt());
        break;
    }
    m_breakpoint = breakpoint;
    QDialog::accept();
}

/*
 * Reads an optional XML configuration and answers lookups on its DOM tree. load() parses the file
 * and remembers its configuration element; find() walks from there or from a given node, and the
 * value getters build on it. Texts written as tr("...") pass through translate(), which uses what
 * setLanguage() picked: a localization section in the same file or else a compiled translation.
 * Call setLanguage() after load(), because load() only stores the language code and drops an
 * earlier choice.
 */
#include "configuration.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

class CConfigurationPrivate
{
public:
    void reset();

    QDomDocument document;
    QDomElement root;
    QDomElement localization; // the selected language's section
    QString fileName;
    QString resourceDir;
    QString language;
    CConfiguration::State state = CConfiguration::NotLoaded;
    CConfiguration::LocalizationState localizationState = CConfiguration::NoLanguage;
    QString errorText = QStringLiteral("?");
    int errorLine = 0;
    std::unique_ptr<QTranslator> translator;
};

// Drops the tree and the language choice together, since root and localization refer to nodes of
// the old document.
void CConfigurationPrivate::reset()
{
    document = QDomDocument();
    root = QDomElement();
    localization = QDomElement();
    translator.reset();
    localizationState = CConfiguration::NoLanguage;
}

namespace {

// The last step of a path: an element name, an attribute test, or both.
struct Selector
{
    QString name; // empty: any name
    QString attribute;
    QString value;
    bool valid = true;

    // Tag names compare without regard to case, so name must already be lower case. Attribute
    // names and values are compared exactly.
    bool matches(const QDomElement &element) const
    {
        if (!name.isEmpty() && element.tagName().toLower() != name)
            return false;
        if (!attribute.isEmpty()
            && (!element.hasAttribute(attribute) || element.attribute(attribute) != value))
            return false;
        return true;
    }
};

// "@attr='value'" as the tail of a step; false when it is not written that way.
bool parseAttributeTest(const QString &text, Selector *selector)
{
    if (!text.startsWith(QLatin1Char('@')))
        return false;
    // For @language='de' equals is 9, so the attribute is the 8 characters from 1 and the value
    // the 14 - 9 - 3 = 2 characters from 11. The length test rejects @a=', where the opening quote
    // would also count as the closing one; an empty value passes.
    const qsizetype equals = text.indexOf(QLatin1String("='"));
    if (equals < 0 || !text.endsWith(QLatin1Char('\'')) || equals + 2 > text.size() - 1)
        return false;
    selector->attribute = text.mid(1, equals - 1);
    selector->value = text.mid(equals + 2, text.size() - equals - 3);
    return !selector->attribute.isEmpty();
}

// Takes name, @attr='value' or name[@attr='value']. In item[@id='3'] the bracket is at 4 and the
// size is 13, so the 7 characters from 5 go to the attribute test.
Selector parseSelector(const QString &step)
{
    Selector selector;
    if (step.startsWith(QLatin1Char('@'))) {
        selector.valid = parseAttributeTest(step, &selector);
        return selector;
    }
    const qsizetype bracket = step.indexOf(QLatin1Char('['));
    if (bracket < 0) {
        selector.name = step;
        return selector;
    }
    selector.name = step.left(bracket);
    selector.valid = step.endsWith(QLatin1Char(']'))
        && parseAttributeTest(step.mid(bracket + 1, step.size() - bracket - 2), &selector);
    return selector;
}

// Looks at direct children only and returns the first match, or a null element. name must be lower
// case.
QDomElement firstChildNamed(const QDomNode &node, const QString &name)
{
    for (QDomElement child = node.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName().toLower() == name)
            return child;
    }
    return QDomElement();
}

// Adds a match before its own descendants, which keeps the result in document order. With
// descendants set, a match is searched further, so nested elements of the same name are found too.
void collect(
    const QDomNode &node, const Selector &selector, bool descendants, QList<QDomElement> *found)
{
    for (QDomElement child = node.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (selector.matches(child))
            found->append(child);
        if (descendants)
            collect(child, selector, true, found);
    }
}

} // namespace

CConfiguration::CConfiguration()
    : d(new CConfigurationPrivate)
{ }

CConfiguration::~CConfiguration() = default;

bool CConfiguration::load(const QString &fileName, const QString &language)
{
    d->reset();
    d->state = NotLoaded;
    d->language = language;
    d->fileName = fileName;

    // A missing file counts as success because the configuration is optional; root stays null and
    // lookups give their defaults.
    if (!QFileInfo::exists(fileName)) {
        d->state = NoFile;
        return true;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        d->state = CannotOpen;
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!d->document.setContent(&file, &message, &line, &column)) {
        d->document = QDomDocument();
        d->errorText = message;
        d->errorLine = line;
        d->state = XmlError;
        return false;
    }
    for (QDomElement child = d->document.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName().toLower() == QLatin1String("configuration")) {
            d->root = child;
            d->state = Loaded;
            return true;
        }
    }
    d->state = NoConfigurationElement;
    return false;
}

bool CConfiguration::loadDefault(
    const QString &basePath, const QString &resourceDir, const QString &language)
{
    const QFileInfo info(basePath);
    const QString base = info.completeBaseName();
    const QString dir = info.path();
    d->resourceDir = resourceDir;
    // With base path /opt/app/wizard.bin the names are wizard.config in the resource folder, then
    // wizard.config and wizard.xml in /opt/app; the first that exists wins. When none does, load()
    // gets the .xml name and reports NoFile.
    const QString candidates[] = {
        resourceDir + QLatin1Char('/') + base + QLatin1String(".config"),
        dir + QLatin1Char('/') + base + QLatin1String(".config"),
        dir + QLatin1Char('/') + base + QLatin1String(".xml"),
    };
    QString chosen = candidates[2];
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            chosen = candidate;
            break;
        }
    }
    return load(chosen, language);
}

QString CConfiguration::resourceDir() const
{
    return d->resourceDir;
}

void CConfiguration::setResourceDir(const QString &dir)
{
    d->resourceDir = dir;
}

CConfiguration::State CConfiguration::state() const
{
    return d->state;
}

QString CConfiguration::errorText() const
{
    return d->errorText;
}

int CConfiguration::errorLine() const
{
    return d->errorLine;
}

QString CConfiguration::fileName() const
{
    return d->fileName;
}

QString CConfiguration::language() const
{
    return d->language;
}

CConfiguration::LocalizationState CConfiguration::localizationState() const
{
    return d->localizationState;
}

// The prefix sets where the walk starts: // and / at the document, ../ at the parent, ./ or none
// at start, or at the configuration element when start is null. Steps before the last follow
// direct children by name. The last step matches at any depth, except after a single /, where it
// matches direct children only.
QList<QDomElement> CConfiguration::find(const QString &path, const QDomNode &start) const
{
    QList<QDomElement> found;
    if (d->root.isNull())
        return found;
    // The whole path is lowered, attribute values included, so those match only lower-case text in
    // the file.
    QString rest = path.toLower();
    QDomNode node = start.isNull() ? QDomNode(d->root) : start;
    bool descendants = true;
    if (rest.startsWith(QLatin1String("//"))) {
        node = d->document;
        rest.remove(0, 2);
    } else if (rest.startsWith(QLatin1String("../"))) {
        node = node.parentNode();
        rest.remove(0, 3);
    } else if (rest.startsWith(QLatin1String("./"))) {
        rest.remove(0, 2);
    } else if (rest.startsWith(QLatin1Char('/'))) {
        node = d->document;
        descendants = false;
        rest.remove(0, 1);
    }
    QStringList steps = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (steps.isEmpty() || node.isNull())
        return found;
    const Selector selector = parseSelector(steps.takeLast());
    if (!selector.valid)
        return found;
    // Only the first child of each name is followed: a/b looks in the first a and never in a
    // second one.
    for (const QString &step : std::as_const(steps)) {
        node = firstChildNamed(node, step);
        if (node.isNull())
            return found;
    }
    collect(node, selector, descendants, &found);
    return found;
}

QString CConfiguration::stringValue(
    const QString &path, const QString &defaultValue, const QDomNode &start) const
{
    const QList<QDomElement> found = find(path, start);
    if (found.isEmpty())
        return defaultValue;
    return translate(found.first().text());
}

int CConfiguration::intValue(const QString &path, int defaultValue, const QDomNode &start) const
{
    const QList<QDomElement> found = find(path, start);
    if (found.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = found.first().text().toInt(&ok, 10);
    // The default stands for a missing element only; text such as 12a gives 0.
    return ok ? value : 0;
}

QString CConfiguration::translate(const QString &text) const
{
    if (!text.startsWith(QLatin1String("tr(")))
        return text;
    // tr("Hello") has 11 characters; the 11 - 6 = 5 from position 4 are Hello, without the 4 in
    // front and the 2 behind.
    const QString inner = text.mid(4, text.size() - 6);
    // A selected section decides alone: when no message matches, the source text is returned and
    // the compiled file is not asked.
    if (!d->localization.isNull()) {
        for (QDomNode child = d->localization.firstChild(); !child.isNull();
             child = child.nextSibling()) {
            if (!child.isElement())
                break;
            if (child.toElement().tagName() != QLatin1String("message"))
                continue;
            const QDomNode source = child.firstChild();
            if (source.isNull() || source.toElement().text() != inner)
                continue;
            const QDomElement translation = source.nextSibling().toElement();
            if (translation.attribute(QStringLiteral("type")) != QLatin1String("unfinished"))
                return translation.text();
        }
        return inner;
    }
    if (d->translator) {
        const QString translated
            = d->translator->translate("configuration", inner.toUtf8().constData());
        return translated.isEmpty() ? inner : translated;
    }
    return inner;
}

void CConfiguration::setLanguage(const QString &code)
{
    d->language = code;
    d->translator.reset();
    d->localization = QDomElement();
    d->localizationState = NoLanguage;
    if (code.isEmpty())
        return;

    const QDomElement section = firstChildNamed(d->root, QStringLiteral("localization"));
    if (!section.isNull()) {
        const QList<QDomElement> found
            = find(QLatin1String("./@language='") + code + QLatin1Char('\''), section);
        if (!found.isEmpty()) {
            d->localization = found.first();
            d->localizationState = TranslationsAvailable;
            return;
        }
    }
    auto translator = std::make_unique<QTranslator>();
    // For wizard.xml and de the name is wizard.xml_de, looked up in the resource folder.
    const QString name = QFileInfo(d->fileName).fileName() + QLatin1Char('_') + code;
    if (translator->load(name, d->resourceDir)) {
        d->translator = std::move(translator);
        d->localizationState = TranslationsAvailable;
    } else {
        d->localizationState = NoTranslations;
    }
}
